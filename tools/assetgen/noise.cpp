/*
 * Deterministic integer hashing, seeded 3-D gradient noise and a row scheduler for the picture
 * generators. Each hash32 overload folds one more input into the result of the overload before it
 * and stirs again. The Noise3 constructor shuffles 0..255 with that hash into the table that
 * sample reads to pick a gradient for each lattice corner, and fbm sums sample over octaves.
 * parallel_rows hands out rows to its threads through one shared atomic counter.
 */
#include "noise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace assetgen {

namespace {

// One multiply-xorshift round; enough to scatter neighbouring inputs.
uint32_t stir(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

}  // namespace

// stir maps 0 to 0; the added constant keeps a zero input from hashing to zero.
uint32_t hash32(uint32_t a) { return stir(a + 0x9e3779b9u); }
uint32_t hash32(uint32_t a, uint32_t b) { return stir(hash32(a) ^ (b * 0x85ebca6bu)); }
uint32_t hash32(uint32_t a, uint32_t b, uint32_t c) {
  return stir(hash32(a, b) ^ (c * 0xc2b2ae35u));
}
uint32_t hash32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return stir(hash32(a, b, c) ^ (d * 0x27d4eb2fu));
}

Noise3::Noise3(uint32_t seed, int period_x, int period_y)
    : _period_x(period_x), _period_y(period_y) {
  std::array<uint8_t, 256> p{};
  for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
  // Fisher-Yates driven by the hash instead of a library engine, whose sequence the
  // standard does not pin down for every distribution.
  for (int i = 255; i > 0; --i) {
    // j is drawn from [0, i] as the shuffle needs: for i = 255 it is the hash modulo 256.
    const int j = static_cast<int>(hash32(seed, static_cast<uint32_t>(i)) % uint32_t(i + 1));
    std::swap(p[i], p[j]);
  }
  // The table is stored twice over, so _perm[a] + b, at most 510, needs no wrap.
  for (int i = 0; i < 512; ++i) _perm[i] = p[i & 255];
}

namespace {

double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }

double grad(int h, double x, double y, double z) {
  // The twelve cube-edge directions (four repeated) of improved noise.
  switch (h & 15) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x + z;
    case 5: return -x + z;
    case 6: return x - z;
    case 7: return -x - z;
    case 8: return y + z;
    case 9: return -y + z;
    case 10: return y - z;
    case 11: return -y - z;
    case 12: return x + y;
    case 13: return -y + z;
    case 14: return -x + y;
    default: return -y - z;
  }
}

}  // namespace

double Noise3::sample(Vec3 p, int period_x, int period_y) const {
  const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  int X = static_cast<int>(fx), Y = static_cast<int>(fy), Z = static_cast<int>(fz);
  const double x = p.x - fx, y = p.y - fy, z = p.z - fz;
  auto wrap = [](int v, int period) {
    // Reducing modulo the period before the 255 mask makes X and X + period share gradients: with
    // period 8, X = 7 gives x1 = 0.
    if (period > 0) v = ((v % period) + period) % period;
    return v & 255;
  };
  const int x0 = wrap(X, period_x), x1 = wrap(X + 1, period_x);
  const int y0 = wrap(Y, period_y), y1 = wrap(Y + 1, period_y);
  const int z0 = Z & 255, z1 = (Z + 1) & 255;
  auto h = [this](int a, int b, int c) { return _perm[_perm[_perm[a] + b] + c]; };
  // The quintic fade has zero first and second derivatives at 0 and 1, so adjacent cells join
  // smoothly.
  const double u = fade(x), v = fade(y), w = fade(z);
  return lerp(lerp(lerp(grad(h(x0, y0, z0), x, y, z), grad(h(x1, y0, z0), x - 1, y, z), u),
                   lerp(grad(h(x0, y1, z0), x, y - 1, z), grad(h(x1, y1, z0), x - 1, y - 1, z), u),
                   v),
              lerp(lerp(grad(h(x0, y0, z1), x, y, z - 1),
                        grad(h(x1, y0, z1), x - 1, y, z - 1), u),
                   lerp(grad(h(x0, y1, z1), x, y - 1, z - 1),
                        grad(h(x1, y1, z1), x - 1, y - 1, z - 1), u),
                   v),
              w);
}

double Noise3::fbm(Vec3 p, int octaves, double gain) const {
  double sum = 0, amp = 1, norm = 0;
  int px = _period_x, py = _period_y;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * sample(p, px, py);
    norm += amp;
    amp *= gain;
    // Doubling both the frequency and the period keeps a tile seamless without
    // repeating the finer octaves inside it; the z step decorrelates the octaves.
    p = p * 2.0 + Vec3{0.0, 0.0, 17.31};
    // A period of 0 stays 0, so untiled noise stays untiled at every octave.
    px *= 2;
    py *= 2;
  }
  return sum / norm;
}

void parallel_rows(int rows, const std::function<void(int)>& row) {
  // At least one thread even when hardware_concurrency reports 0, and at most 64.
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
  std::atomic<int> next{0};
  // The jthreads join when pool leaves scope, so parallel_rows returns only once every row is
  // done.
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < count; ++t) {
    pool.emplace_back([&] {
      // Each thread claims the next unclaimed row, so every row runs exactly once, on whichever
      // thread takes it.
      for (int y = next++; y < rows; y = next++) row(y);
    });
  }
}

}  // namespace assetgen
