#include "sprites.h"

#include <cmath>

#include "noise.h"

namespace assetgen {

Raster make_round_particle(int size) {
  Raster img(size, size);
  const double c = size / 2.0;
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const double dx = (x + 0.5 - c) / c, dy = (y + 0.5 - c) / c;
      const double r2 = dx * dx + dy * dy;
      // A bright core over a wide falloff that reaches exactly zero at the rim.
      const double body = r2 < 1.0 ? (1.0 - r2) * (1.0 - r2) : 0.0;
      const double core = std::exp(-r2 / (2.0 * 0.12 * 0.12));
      img.at(x, y) = {1.0, 1.0, 1.0, clamp01(0.75 * body + 0.25 * core * body)};
    }
  });
  return img;
}

Raster make_smoke_puff(int size) {
  Raster img(size, size);
  const Noise3 shape(0x5e0cu), detail(0x5e0du);
  const double c = size / 2.0;
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const double dx = (x + 0.5 - c) / c, dy = (y + 0.5 - c) / c;
      const double r = std::sqrt(dx * dx + dy * dy);
      const Vec3 p{dx * 2.2, dy * 2.2, 0.37};
      // Bumping the radius with low-frequency noise makes a lumpy, not circular, outline.
      const double lump = shape.fbm(p, 3, 0.5);
      // The envelope keeps the lumps from reaching the border, where any coverage
      // would show the sprite's square.
      const double envelope = 1.0 - smoothstep(0.7, 0.97, r);
      const double edge = (1.0 - smoothstep(0.35, 0.95, r + 0.35 * lump)) * envelope;
      const double billow = 0.5 + 0.5 * detail.fbm(p * 2.0 + Vec3{4, 1, 0}, 5, 0.55);
      const double density = edge * smoothstep(0.15, 0.75, billow * (0.6 + 0.6 * edge));
      // Light from above: the upper half is brighter, the hollows darker.
      const double shade = 0.55 + 0.25 * (-dy) * 0.5 + 0.35 * billow;
      const double g = clamp01(shade);
      img.at(x, y) = {g * 0.97, g * 0.98, g, clamp01(density)};
    }
  });
  return img;
}

Raster make_flames(int size) {
  Raster img(size, size);
  // More lattice cells across than down stretch the features upwards.
  const Noise3 tongues(0xf1a3u, 10, 3), sway(0xf1a4u, 4, 2), body(0xf1a5u, 5, 2);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size, v = (y + 0.5) / size;
      // Sideways drift that changes with height makes the tongues lick and bend.
      const double drift = sway.fbm({u * 4, v * 2, 2.5}, 3, 0.5);
      const double n = tongues.fbm({u * 10 + drift * 2.0, v * 3, 0.5}, 4, 0.5);
      const double ridge = 1.0 - std::abs(n) * 2.0;
      const double mass = smoothstep(-0.25, 0.35, body.fbm({u * 5, v * 2, 4.5}, 3, 0.5));
      const double heat = clamp01(smoothstep(0.45, 1.0, ridge) * (0.2 + 0.95 * mass));
      // Black body-ish ramp: black, deep red, orange, yellow, near white.
      Vec3 col;
      if (heat < 0.3) col = mix({0, 0, 0}, {0.25, 0.015, 0.0}, heat / 0.3);
      else if (heat < 0.6) col = mix({0.25, 0.015, 0.0}, {1.0, 0.22, 0.02}, (heat - 0.3) / 0.3);
      else if (heat < 0.85) col = mix({1.0, 0.22, 0.02}, {1.0, 0.65, 0.12}, (heat - 0.6) / 0.25);
      else col = mix({1.0, 0.65, 0.12}, {1.0, 0.95, 0.8}, (heat - 0.85) / 0.15);
      img.at(x, y) = {col.x, col.y, col.z, 1.0};
    }
  });
  return img;
}

}  // namespace assetgen
