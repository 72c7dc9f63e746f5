// The launch's per-frame poses and emitter parameters as pure functions of the sync
// track values, so that every frame starts again from the loaded matrices and nothing
// accumulates from one frame to the next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace launch {

// Rocket nodes by index: 0 the root "VU3", 1 lower stage, 2 upper stage, 3 and 4 the
// side boosters.
using RocketMatrices = std::array<glm::mat4, 5>;

// First matrices of the five rocket nodes for elevation e and booster separation s,
// from the start matrices alone. Nodes 1 and 2 keep their start matrices.
RocketMatrices RocketPose(const RocketMatrices& start, float elevation, float separation);

// Where the exhaust light goes: the offset taken in the rocket root's current frame.
glm::vec3 ExhaustLightPosition(const glm::mat4& root, const glm::vec3& offset);

// Largest particle count one emitter accepts from a track; more would only exhaust memory.
inline constexpr uint64_t kMaxEmitterParticles = 1'000'000;

// A particle-count track value as a count: truncated, NaN and negatives give 0, huge
// values the cap.
uint64_t ParticleCount(float track_value);

// The settings an emitter track group drives every frame ("emtr", "fume", "smok").
struct EmitterTrackValues {
  glm::vec3 source{0.0f};
  glm::vec3 target{0.0f, -90.0f, 0.0f};
  float angle = 25.0f;
  float size = 3.0f;
  float velocity_min = 3.5f;
  float velocity_max = 29.5f;
  float gravity = 2.0f;
  float centering = 0.7f;
  uint64_t particle_count = 20000;
  float alpha = 0.1f;
  bool additive = true;
};

// The emitter groups of the launch and when each of their emitters draws.
enum class EmitterGroup { kExhaust, kFumes, kSmoke };

struct EmitterWindow {
  EmitterGroup group;
  int index;  // nozzle 1 to 4; the smoke emitter is 0
  float start_beat;
  float end_beat;
  uint32_t seed;
};

// The nine emitters of the launch with their fixed start and end beats and seeds.
const std::vector<EmitterWindow>& LaunchEmitters();

// An emitter draws from its start beat up to and including its end beat.
inline bool EmitterDraws(float start_beat, float end_beat, double beat) {
  return start_beat <= beat && beat <= end_beat;
}

// Seed shared by exhaust and fume emitter k.
inline uint32_t NozzleSeed(int index) { return uint32_t(index) * 13294u + 4281u; }

// Node-name suffixes of the rocket parts and of the exhaust anchors.
const std::array<std::string, 5>& RocketSuffixes();
const std::string& NozzleSuffix(int index);  // index 1 to 4

}  // namespace launch
