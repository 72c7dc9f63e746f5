#include "brdf_lut.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "noise.h"
#include "raster.h"

namespace assetgen {

namespace {

double radical_inverse(uint32_t bits) {
  bits = (bits << 16u) | (bits >> 16u);
  bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
  bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
  bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
  bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
  return bits * (1.0 / 4294967296.0);
}

// Schlick's form of Smith's masking for one direction, with k = alpha / 2 as used for
// image-based lighting.
double smith_g1(double n_dot_x, double k) { return n_dot_x / (n_dot_x * (1.0 - k) + k); }

// Half vectors distributed as D(h) (n.h) for one roughness, on a Hammersley set: the
// GGX distribution's CDF inverted in cos(theta).
std::vector<Vec3> ggx_half_vectors(double alpha, int samples) {
  std::vector<Vec3> hs(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    const double u1 = double(i) / samples;
    const double u2 = radical_inverse(static_cast<uint32_t>(i));
    const double phi = 2.0 * std::numbers::pi * u1;
    const double cos_t = std::sqrt((1.0 - u2) / (1.0 + (alpha * alpha - 1.0) * u2));
    const double sin_t = std::sqrt(1.0 - cos_t * cos_t);
    hs[static_cast<size_t>(i)] = {sin_t * std::cos(phi), sin_t * std::sin(phi), cos_t};
  }
  return hs;
}

std::pair<double, double> integrate(double n_dot_v, double alpha, const std::vector<Vec3>& hs) {
  const double k = alpha / 2.0;
  const Vec3 v{std::sqrt(1.0 - n_dot_v * n_dot_v), 0.0, n_dot_v};
  double scale = 0, bias = 0;
  for (const Vec3& h : hs) {
    const double v_dot_h = dot(v, h);
    const double n_dot_l = 2.0 * v_dot_h * h.z - v.z;  // l = 2 (v.h) h - v
    if (n_dot_l <= 0.0) continue;
    // BRDF x cos / pdf reduces to G (v.h) / ((n.h)(n.v)); D cancels against the pdf.
    const double g = smith_g1(n_dot_v, k) * smith_g1(n_dot_l, k);
    const double g_vis = g * v_dot_h / (h.z * n_dot_v);
    const double m = 1.0 - v_dot_h;
    const double fc = m * m * m * m * m;
    scale += (1.0 - fc) * g_vis;
    bias += fc * g_vis;
  }
  const double n = static_cast<double>(hs.size());
  return {scale / n, bias / n};
}

}  // namespace

std::pair<double, double> integrate_brdf(double n_dot_v, double roughness, int samples) {
  const double alpha = roughness * roughness;
  return integrate(n_dot_v, alpha, ggx_half_vectors(alpha, samples));
}

std::vector<unsigned char> make_brdf_lut(int size, int samples) {
  std::vector<unsigned char> rgb(size_t(size) * size * 3);
  parallel_rows(size, [&](int row) {
    const double roughness = (size - 1 - row + 0.5) / size;
    const double alpha = roughness * roughness;
    const std::vector<Vec3> hs = ggx_half_vectors(alpha, samples);
    for (int col = 0; col < size; ++col) {
      const auto [scale, bias] = integrate((col + 0.5) / size, alpha, hs);
      unsigned char* p = &rgb[(size_t(row) * size + col) * 3];
      p[0] = encode_plain(scale);
      p[1] = encode_plain(bias);
      p[2] = 0;
    }
  });
  return rgb;
}

}  // namespace assetgen
