/*
 * Fills RGBA images from functions of the texture coordinate, and makes the noise and normal-map
 * inputs those functions use. Hash turns a lattice point and a seed into a value in 0..1.
 * ValueNoise blends the four lattice corners around a point with a smoothstep weight, and Fractal
 * sums such layers at doubling frequency. Paint samples a caller's function at every pixel centre
 * and stores the result through Image::Set. NormalMapFromHeight builds its function from central
 * differences of a height function and hands it to Paint.
 */
#include "toolkit/paint.h"

#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace modelgen {

namespace {
float Hash(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Keeps the low 24 bits, which a float holds exactly, and divides by their maximum, so the
  // result lies in 0..1 with both ends included.
  return float(h & 0xffffffu) / float(0xffffff);
}
int Wrap(int v, int period) {
  if (period <= 0) return v;
  v %= period;
  // C++ % keeps the sign of v, so a negative remainder is moved up by one period: Wrap(-1, 4)
  // gives 3, and the noise tiles across zero as well.
  return v < 0 ? v + period : v;
}
}  // namespace

float ValueNoise(glm::vec2 p, uint32_t seed, int period) {
  const glm::vec2 cell = glm::floor(p);
  const glm::vec2 f = p - cell;
  const glm::vec2 s = f * f * (3.0f - 2.0f * f);
  const int x0 = int(cell.x), y0 = int(cell.y);
  auto at = [&](int dx, int dy) { return Hash(Wrap(x0 + dx, period), Wrap(y0 + dy, period), seed); };
  const float a = glm::mix(at(0, 0), at(1, 0), s.x);
  const float b = glm::mix(at(0, 1), at(1, 1), s.x);
  return glm::mix(a, b, s.y);
}

float Fractal(glm::vec2 p, uint32_t seed, int octaves, int period) {
  float sum = 0, weight = 0.5f, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += ValueNoise(p, seed + uint32_t(o) * 101u, period) * weight;
    total += weight;
    p *= 2.0f;
    // The period doubles along with the frequency, so every layer repeats over the same span of p
    // and the sum still tiles.
    period *= 2;
    weight *= 0.5f;
  }
  return sum / total;
}

Image Paint(int width, int height, const std::function<glm::vec4(glm::vec2)>& fn) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.Set(x, y, fn(glm::vec2((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height))));
    }
  }
  return image;
}

Image NormalMapFromHeight(int width, int height, const std::function<float(glm::vec2)>& height_fn,
                          float scale) {
  const float du = 1.0f / float(width), dv = 1.0f / float(height);
  return Paint(width, height, [&](glm::vec2 uv) {
    const float hx = height_fn(uv + glm::vec2(du, 0)) - height_fn(uv - glm::vec2(du, 0));
    const float hy = height_fn(uv + glm::vec2(0, dv)) - height_fn(uv - glm::vec2(0, dv));
    // v grows downwards in the picture while the bitangent points up.
    const glm::vec3 n = glm::normalize(glm::vec3(-hx * scale, hy * scale, 1.0f));
    return glm::vec4(n * 0.5f + 0.5f, 1.0f);
  });
}

glm::vec4 MetalRough(float metallic, float roughness) {
  return glm::vec4(1.0f, roughness, metallic, 1.0f);
}

}  // namespace modelgen
