/*
 * Draws a texture over the viewport through one of two radial-blur programs and adds the result to
 * what is already there. Both programs share a vertex shader. SetIterations switches to the second
 * one, which reads its tap count from params.w. render picks the program, sets the projection, the
 * parameters, texture unit 0 and the colour, then draws the texture full screen.
 */
#include "effects/radialblur.h"

#include <GL/glew.h>

#include <cstdint>
#include <stdexcept>

#include "effects/full_screen.h"
#include "util/saturate.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"

namespace Effects {

RadialBlur::RadialBlur()
    : _origin(std::make_unique<ShaderProgram>("data/effects/radialblur/radialblur.vert",
                                              "data/effects/radialblur/radialblur_origin.frag")),
      _iterations(std::make_unique<ShaderProgram>(
          "data/effects/radialblur/radialblur.vert",
          "data/effects/radialblur/radialblur_origin_iterations.frag")) {}

RadialBlur::~RadialBlur() = default;

void RadialBlur::SetIterations(float n) {
  _iterations_mode = true;
  params.w = static_cast<float>(SaturatingCast<uint32_t>(n));
}

void RadialBlur::render(double) {
  if (!texture) throw std::runtime_error("Trying to radialblur without setting texture");
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  // GL_ONE, GL_ONE adds the blurred texture onto the picture, so black texels leave it unchanged.
  glBlendFunc(GL_ONE, GL_ONE);

  const ShaderProgram& program = _iterations_mode ? *_iterations : *_origin;
  program.Use();
  program.SetUniformMat4("ProjectionMatrix", UnitSquareProjection().data());
  program.SetUniformVec4("RadialBlurParams", params);
  program.SetUniformInt("Texture", 0);
  program.SetUniformVec4("color", color);

  DrawTextureFullScreen(*texture);
}

}  // namespace Effects
