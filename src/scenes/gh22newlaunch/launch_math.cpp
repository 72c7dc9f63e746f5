/*
 * Implements the pure launch helpers: the rocket pose from its start matrices and two track
 * values, the exhaust-light position and the clamped particle count. It also holds fixed tables of
 * emitter windows and node-name suffixes, kept in function-local statics built on the first call.
 */
#include "scenes/gh22newlaunch/launch_math.h"

#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "util/saturate.h"

namespace launch {

// Each translation and rotation happens in the node's own start frame. The root rises by e. At s =
// 0 fall is -1, so each booster sits one unit lower and unrotated. At s = 1 fall is -8, the
// boosters move 2 units to either side and turn ±0.3 radians about their z axis.
RocketMatrices RocketPose(const RocketMatrices& start, float e, float s) {
  RocketMatrices out = start;
  out[0] = glm::translate(start[0], glm::vec3(0.0f, e, 0.0f));
  const float fall = -(s + 1.0f) * (s + 1.0f) * (s + 1.0f);
  out[3] = glm::rotate(glm::translate(start[3], glm::vec3(-2.0f * s, fall, 0.0f)), 0.3f * s,
                       glm::vec3(0.0f, 0.0f, 1.0f));
  out[4] = glm::rotate(glm::translate(start[4], glm::vec3(2.0f * s, fall, 0.0f)), -0.3f * s,
                       glm::vec3(0.0f, 0.0f, 1.0f));
  return out;
}

glm::vec3 ExhaustLightPosition(const glm::mat4& root, const glm::vec3& offset) {
  // A w of 1 makes the root's translation apply as well as its rotation.
  return glm::vec3(root * glm::vec4(offset, 1.0f));
}

uint64_t ParticleCount(float track_value) {
  // Truncates, e.g. 20000.7 gives 20000, and holds the result between 0 and kMaxEmitterParticles.
  return SaturatingClamp<uint64_t>(track_value, uint64_t{0}, kMaxEmitterParticles);
}

const std::vector<EmitterWindow>& LaunchEmitters() {
  static const std::vector<EmitterWindow> emitters = {
      {EmitterGroup::kExhaust, 1, 82.0f, 99999.0f, NozzleSeed(1)},
      {EmitterGroup::kExhaust, 2, 172.0f, 99999.0f, NozzleSeed(2)},
      {EmitterGroup::kExhaust, 3, 82.0f, 99999.0f, NozzleSeed(3)},
      {EmitterGroup::kExhaust, 4, 82.0f, 99999.0f, NozzleSeed(4)},
      {EmitterGroup::kFumes, 1, 68.0f, 99999.0f, NozzleSeed(1)},
      {EmitterGroup::kFumes, 2, 0.0f, 99999.0f, NozzleSeed(2)},
      {EmitterGroup::kFumes, 3, 68.0f, 99999.0f, NozzleSeed(3)},
      {EmitterGroup::kFumes, 4, 68.0f, 99999.0f, NozzleSeed(4)},
      {EmitterGroup::kSmoke, 0, 81.0f, 99999.0f, 324873u},
  };
  return emitters;
}

const std::array<std::string, 5>& RocketSuffixes() {
  static const std::array<std::string, 5> suffixes = {
      "", "-Duruz Baked", "-Rivuz-3 Baked", "-Rocket Baked", "-Rocket Baked.001"};
  return suffixes;
}

// Index k maps to array slot k - 1; anything outside 1 to 4 throws rather than reading past the
// array.
const std::string& NozzleSuffix(int index) {
  static const std::array<std::string, 4> suffixes = {
      "-Duruz Nozzle Exhaust Source Baked", "-Nozzle Exhaust Rivuz-3 Baked",
      "-Nozzle Exhaust Source", "-Nozzle Exhaust Source-1"};
  if (index < 1 || index > 4) throw std::out_of_range("no nozzle " + std::to_string(index));
  return suffixes[size_t(index - 1)];
}

}  // namespace launch
