#include "util/random.h"

#include <glm/geometric.hpp>

namespace {

// Before any seed the sequence starts as if seeded with 1.
uint32_t g_state = 1;

float RandomInRange(float low, float high) {
  return low + (high - low) * (static_cast<float>(Random()) / static_cast<float>(kRandomMax));
}

}  // namespace

void SeedRandom(uint32_t seed) { g_state = seed; }

int32_t Random() {
  // Unsigned arithmetic wraps modulo 2^32, which is exactly the generator's modulus.
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int32_t>((g_state >> 16) & 32767u);
}

glm::vec3 RandomBallPoint(float radius) {
  if (!(radius > 0.0f)) return glm::vec3(0.0f);
  glm::vec3 point;
  do {
    point.x = RandomInRange(-radius, radius);
    point.y = RandomInRange(-radius, radius);
    point.z = RandomInRange(-radius, radius);
  } while (glm::length(point) > radius);
  return point;
}
