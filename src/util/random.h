// The process-wide pseudo-random generator. Effects reseed it and rely on the exact
// sequence it gives, so it is our own linear congruential generator rather than the C
// library's, whose sequence differs between platforms.
#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

inline constexpr int32_t kRandomMax = 32767;

// Restarts the sequence; the same seed always gives the same values.
void SeedRandom(uint32_t seed);

// The next value, 0 to kRandomMax.
int32_t Random();

// A point uniformly distributed inside the ball of the given radius, by rejection
// sampling of three uniform coordinates in [-radius, radius].
glm::vec3 RandomBallPoint(float radius);
