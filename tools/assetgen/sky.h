// Procedural skies for the cube maps: nebula clouds from 3-D noise and stars placed by
// direction, so every texel is a function of its direction alone and the six faces meet
// without seams. Also the cosine-weighted convolution that makes the diffuse map.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace assetgen {

enum class SkyStyle { DesatNebula, DesatNebulaLightened, PurpleNebula, NightHorizon };

// Face order of the cube loader (-X, +X, -Y, +Y, -Z, +Z) and the words of its first
// naming scheme.
inline constexpr std::array<const char*, 6> kFaceWords = {"negx", "posx", "negy",
                                                          "posy", "negz", "posz"};

// The direction through the point (s, t) of a face, s and t in [0, 1], t = 0 on the
// first row stored in the file. Follows the GL cube-map face orientation, since the
// loader hands the rows to GL in file order.
Vec3 cube_direction(int face, double s, double t);

// Linear radiance in [0, 1] seen along unit direction `dir`. `texel_angle` is the angle
// one texel spans, which widens stars that would otherwise fall between texels.
Vec3 sky_radiance(SkyStyle style, Vec3 dir, double texel_angle);

// Six faces of `size` x `size` linear RGB, top row first.
using CubeFaces = std::array<std::vector<Vec3>, 6>;
CubeFaces render_sky(SkyStyle style, int size);

// The cosine-weighted mean of `source` around each texel direction of a cube of `size`:
// (1/pi) * integral of L(l) max(0, n.l) dl, so a sky of constant radiance 1 gives 1.
CubeFaces convolve_irradiance(const CubeFaces& source, int source_size, int size);

}  // namespace assetgen
