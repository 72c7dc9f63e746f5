// The soundtrack's waveform at the play position as an oscilloscope trace, one line strip
// per channel in its own colour, drawn into the bound framebuffer (cleared first).
#pragma once

#include <vector>

#include <glm/vec4.hpp>

#include "effects/effect.h"

class Music;

namespace Effects {

// The trace of interleaved stereo values: for k = 0, 2, 4, ... below `count`, the point
// (k / count, (s[k] + s[k + 1]) x 0.75 + offset), as x, y pairs. Reads no value at or
// past samples.size().
std::vector<float> OscilloscopeTrace(const std::vector<float>& samples, int count, float offset);

class Oscilloscope : public Effect {
 public:
  static constexpr int kBufferSize = 4096;
  static constexpr int kSampleCount = 1024;

  explicit Oscilloscope(Music* music) : _music(music) {}

  // A zeroed buffer, the colour, 1024 samples, scale 1, offset 0.
  void addChannel(const glm::vec4& color);
  // Clears the bound target and draws every channel's trace (a yellow channel is added
  // on the first call when there is none). Leaves the line width at 2.
  void render(double beat) override;

  std::vector<std::vector<float>> buffers;
  std::vector<int> sample_counts;
  std::vector<glm::vec4> colors;
  std::vector<float> scales;
  std::vector<float> offsets;

 private:
  Music* _music = nullptr;
};

}  // namespace Effects
