/*
 * Paints the ring texture from sums of whole-period sines. One sum across u sets the dust bands
 * and their colour, another along v adds streaks, and an eleven-cycle sine cuts thin gaps into the
 * alpha. Every term repeats over 0..1 in both u and v, so the picture tiles. Rows are filled in
 * order on the calling thread.
 */
#include "rings.h"

#include <cmath>

namespace assetgen {

namespace {

constexpr double kTau = 6.283185307179586;

// A sum of whole-period sines: periodic over 0..1, so the texture repeats seamlessly.
double periodic(double t, const int* freqs, const double* amps, const double* phases, int n) {
  double v = 0;
  // Integer frequencies make each term repeat over 0..1; n is the length of all three arrays.
  for (int i = 0; i < n; ++i) v += amps[i] * std::sin(kTau * (freqs[i] * t + phases[i]));
  return v;
}

}  // namespace

Raster make_ring_texture(int size) {
  Raster img(size, size);
  static const int band_f[] = {3, 7, 13, 29, 53};
  static const double band_a[] = {0.35, 0.25, 0.18, 0.12, 0.08};
  static const double band_p[] = {0.1, 0.37, 0.71, 0.23, 0.59};
  static const int streak_f[] = {1, 4, 9, 17};
  static const double streak_a[] = {0.3, 0.25, 0.2, 0.15};
  static const double streak_p[] = {0.0, 0.5, 0.25, 0.8};
  const Vec3 dust{0.95, 0.62, 0.32};
  const Vec3 ice{0.98, 0.92, 0.82};
  for (int y = 0; y < size; ++y) {
    const double v = (y + 0.5) / size;
    const double streak = periodic(v, streak_f, streak_a, streak_p, 4);
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size;
      // Density across the rings: broad bands with thin gaps, a little wobble along them.
      const double wobble = 0.015 * std::sin(kTau * (2 * v + 3 * u));
      const double band = periodic(u + wobble, band_f, band_a, band_p, 5);
      const double density = clamp01(0.55 + band + 0.15 * streak);
      // |sin| reaches zero 22 times across u. Where it is under 0.02, gap is 0 and alpha drops to
      // 0.35 of the density.
      const double gap = smoothstep(0.02, 0.08, std::fabs(std::sin(kTau * 11 * (u + wobble))));
      // Stronger bands lean toward ice and lighter colours; the colour also darkens to 0.75 where
      // density is 0.
      const Vec3 colour = mix(dust, ice, clamp01(0.5 + band * 1.2)) * (0.75 + 0.25 * density);
      Pixel& p = img.at(x, y);
      p.r = colour.x;
      p.g = colour.y;
      p.b = colour.z;
      p.a = clamp01(density * (0.35 + 0.65 * gap));
    }
  }
  return img;
}

}  // namespace assetgen
