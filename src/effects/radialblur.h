// A texture drawn over the viewport blurred outward from an origin and added to what is
// there: the rays of a glow picture. (The frame's post-processing radial blur is Radblur.)
#pragma once

#include <memory>

#include <glm/vec4.hpp>

#include "effects/effect.h"

class ShaderProgram;
class Texture;

namespace Effects {

class RadialBlur : public Effect {
 public:
  RadialBlur();
  ~RadialBlur() override;

  // Switches to the program that takes its tap count from the fourth parameter, stored
  // as a whole number (NaN and negatives give 0).
  void SetIterations(float n);

  // Fatal (runtime error "Trying to radialblur without setting texture") without a
  // texture. Leaves additive blending on, depth testing off and the program in use.
  void render(double beat) override;

  bool iterations_mode() const { return _iterations_mode; }

  std::shared_ptr<Texture> texture;
  // Origin x, origin y (texture coordinates), step, iterations: "RadialBlurParams".
  glm::vec4 params{0.5f, 0.5f, 0.9f, 100.0f};
  glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};

 private:
  std::unique_ptr<ShaderProgram> _origin;
  std::unique_ptr<ShaderProgram> _iterations;
  bool _iterations_mode = false;
};

}  // namespace Effects
