/*
 * Pure helpers for the scene: a sixteenth-of-a-beat stepper, the mappings of SVG points to
 * positions, and the stars' alpha wave.
 */
#include "scenes/convolve23/convolve23_logic.h"

#include <algorithm>
#include <cmath>

#include "util/saturate.h"

bool TrainStepper::Advance(double beat) {
  const int32_t step = SaturatingCast<int32_t>(beat * 16.0);
  if (step == _last_step) return false;
  _last_step = step;
  return true;
}

glm::vec3 HeartStarPosition(const glm::vec3& p) { return {5.0f * p.x + 20.0f, -1.0f, 5.0f * p.y - 40.0f}; }

glm::vec3 TrainPathPoint(const glm::vec3& p) { return {p.x, 0.0f, p.y}; }

void HeartStarAlphas(size_t count, double beat, std::vector<float>& alphas) {
  alphas.resize(count);
  const float pi = 3.14159265f;
  const float phase = static_cast<float>(beat) * pi * 0.5f;
  for (size_t i = 0; i < count; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(count);
    // Over the stars, f runs through one period of sin, so its fourth power makes two bright
    // bands. These shift a quarter turn each beat, and no alpha falls below 0.2.
    alphas[i] = std::max(std::pow(std::sin(2.0f * pi * f + phase), 4.0f), 0.2f);
  }
}
