// The arithmetic of the vector-path spectrum scene: when its trains re-plan (sixteen
// times a beat), where the heart's stars go, and the wave of light that runs around them.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

// Remembers the sixteenth of a beat the trains were last planned for. Each scene owns
// one and resets it in Init, so two scenes never share it.
class TrainStepper {
 public:
  // True when `beat` falls in another sixteenth than the last call that returned true;
  // that sixteenth becomes the last one.
  bool Advance(double beat);
  void Reset() { _last_step = -1; }
  int32_t last_step() const { return _last_step; }

 private:
  int32_t _last_step = -1;
};

// A drawing point (x, y) of the heart as a star: (5x + 20, -1, 5y - 40).
glm::vec3 HeartStarPosition(const glm::vec3& drawing_point);
// A path point (x, y) of the train drawing on the ground plane: (x, 0, y).
glm::vec3 TrainPathPoint(const glm::vec3& drawing_point);

// alpha[i] = max(sin(2 pi i / n + pi / 2 x beat)^4, 0.2): one crest runs around the
// point order every four beats.
void HeartStarAlphas(size_t count, double beat, std::vector<float>& alphas);
