// Seeded hashing and gradient noise for the procedural pictures, plus the row-parallel
// loop that paints them. Every value depends only on its inputs and the seed, never on
// the order in which threads reach it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "raster.h"

namespace assetgen {

// Well-mixed 32-bit hashes of one to four integers.
uint32_t hash32(uint32_t a);
uint32_t hash32(uint32_t a, uint32_t b);
uint32_t hash32(uint32_t a, uint32_t b, uint32_t c);
uint32_t hash32(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// A hash as a double in [0, 1).
inline double unit(uint32_t h) { return h * (1.0 / 4294967296.0); }
inline double hash01(uint32_t a) { return unit(hash32(a)); }
inline double hash01(uint32_t a, uint32_t b) { return unit(hash32(a, b)); }

// Improved gradient noise over 3-D space with a permutation drawn from `seed`; values
// roughly in [-1, 1]. A period above 0 makes it repeat every that many units along x or
// y, which makes tileable flat textures.
class Noise3 {
 public:
  explicit Noise3(uint32_t seed, int period_x = 0, int period_y = 0);
  double operator()(Vec3 p) const { return sample(p, _period_x, _period_y); }
  // Sum of `octaves` octaves, each at twice the frequency and `gain` times the amplitude.
  double fbm(Vec3 p, int octaves, double gain = 0.5) const;

 private:
  double sample(Vec3 p, int period_x, int period_y) const;

  std::array<uint8_t, 512> _perm{};
  int _period_x, _period_y;
};

// Calls row(y) for every y in [0, rows) from a pool of threads.
void parallel_rows(int rows, const std::function<void(int)>& row);

}  // namespace assetgen
