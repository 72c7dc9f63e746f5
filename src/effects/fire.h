// Feedback flame: each update draws the previous flame picture through a shader into the
// other of two 512 x 512 float framebuffers, so the flame rises and flickers from frame to
// frame. Scenes read the current picture as a texture or let render draw it.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "effects/effect.h"

class FBO;
class ShaderProgram;
class Texture;

namespace Effects {

// The shader constants of a mode; modes without a preset send none of them.
struct FirePreset {
  glm::vec2 offset;
  glm::vec2 flicker;
  float size;
  float samples_multiplier;
};
std::optional<FirePreset> FireModePreset(int mode);

class Fire : public Effect {
 public:
  static constexpr int kSize = 512;

  explicit Fire(int mode);
  ~Fire() override;

  // One feedback step at `time`.
  void update(double time);
  // update(beat), then the current picture over the viewport, tinted by `color`.
  void render(double beat) override;

  // The framebuffer holding the newest picture, and its colour texture.
  FBO& current() const;
  const std::shared_ptr<Texture>& current_texture() const;
  int current_target() const { return _current; }
  int mode() const { return _mode; }

  std::shared_ptr<Texture> image;  // optional picture fed to the shader on unit 1
  float image_factor = 0.0f;
  float image_shinethrough = 0.0f;
  glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};

 private:
  std::unique_ptr<ShaderProgram> _program;
  std::unique_ptr<Texture> _spark;
  int _current = 0;
  std::array<std::unique_ptr<FBO>, 2> _fbos;
  int _mode = 0;
};

}  // namespace Effects
