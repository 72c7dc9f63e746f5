/*
 * Draws the waveform: render clears the target, pulls samples from Music into each channel's
 * buffer, turns them into x, y points with OscilloscopeTrace, and draws those points as a line
 * strip in the channel's colour.
 */
#include "effects/oscilloscope.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "util/easydraw/easydrawcustom.h"
#include "util/gl_resources.h"
#include "util/music/music.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"

namespace Effects {

std::vector<float> OscilloscopeTrace(const std::vector<float>& samples, int count, float offset) {
  std::vector<float> points;
  // Stopping one below samples.size() keeps s[k + 1] in range; an empty buffer or a count of zero
  // yields no points. With count 1024 and a 4096-value buffer, k runs from 0 to 1022, giving 512
  // points with x from 0 to about 0.998.
  const int limit = std::min(count, static_cast<int>(samples.size()) - 1);
  if (count <= 0 || limit <= 0) return points;
  points.reserve(static_cast<size_t>(limit / 2 + 1) * 2);
  for (int k = 0; k < limit; k += 2) {
    points.push_back(static_cast<float>(k) / static_cast<float>(count));
    points.push_back((samples[static_cast<size_t>(k)] + samples[static_cast<size_t>(k) + 1]) * 0.75f +
                     offset);
  }
  return points;
}

void Oscilloscope::addChannel(const glm::vec4& color) {
  // The channel vectors are parallel, indexed by channel, and render reads colours, counts and
  // offsets at every buffer's index, so they must grow together.
  buffers.emplace_back(kBufferSize, 0.0f);
  colors.push_back(color);
  sample_counts.push_back(kSampleCount);
  scales.push_back(1.0f);
  offsets.push_back(0.0f);
}

void Oscilloscope::render(double) {
  // The beat is unused. The clear leaves the clear colour set to transparent black.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (buffers.empty()) addChannel({1.0f, 1.0f, 0.0f, 1.0f});

  static SharedGLObject<ShaderProgram> shared_program;
  static SharedGLObject<VertexAttributeSet> shared_lines;
  const ShaderProgram& program = shared_program.Get(
      [] { return std::make_unique<ShaderProgram>(DefaultColor2DConstructor("Oscilloshader")); });
  VertexAttributeSet& lines = shared_lines.Get([] { return std::make_unique<VertexAttributeSet>(); });
  // Maps x from 0 to 1, the range the trace's x values fill, and y from -1 to 1.
  static const glm::mat4 projection = glm::ortho(0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);

  program.Use();
  program.SetUniformMat4("ProjectionMatrix", glm::value_ptr(projection));
  for (size_t c = 0; c < buffers.size(); ++c) {
    std::vector<float>& buffer = buffers[c];
    // Clamping keeps the count requested from get_samples within the buffer. Without Music, the
    // buffer keeps its earlier contents, zeros at first.
    const int count = std::clamp(sample_counts[c], 0, static_cast<int>(buffer.size()));
    if (_music) _music->get_samples(buffer.data(), count);
    program.SetUniformVec4("Color", colors[c]);
    glLineWidth(2.0f);
    const std::vector<float> points = OscilloscopeTrace(buffer, count, offsets[c]);
    if (points.empty()) continue;
    lines.SetAttribute(VertexAttribPosition, 2, static_cast<uint32_t>(points.size()), points.data(), 0);
    lines.Draw(GL_LINE_STRIP);
  }
}

}  // namespace Effects
