// The environment BRDF table of split-sum image-based lighting: for a GGX surface seen
// at N.V, the scale and bias that turn F0 into the mean reflectance over the hemisphere.
#pragma once

#include <utility>
#include <vector>

namespace assetgen {

// Scale (R) and bias (G) for N.V and perceptual roughness (alpha = roughness^2), each
// the mean of `samples` GGX importance samples on a Hammersley set.
std::pair<double, double> integrate_brdf(double n_dot_v, double roughness, int samples);

// A size x size table as 8-bit RGB, top row first: column i holds N.V = (i + 0.5) / size,
// and the bottom row holds the smallest roughness, because the loader hands the bottom
// row to GL first and the shader looks the table up at (N.V, roughness).
std::vector<unsigned char> make_brdf_lut(int size, int samples);

}  // namespace assetgen
