/*
 * Implements the feedback flame. The constructor loads the flame shader and the spark picture and
 * makes two framebuffers cleared to zero. update flips _current, then draws the other buffer's
 * picture through the shader into it, with the spark and an optional image bound. render runs
 * update and then draws the newest picture with a plain textured shader tinted by color.
 */
#include "effects/fire.h"

#include <GL/glew.h>

#include "effects/full_screen.h"
#include "util/fbo/fbo.h"
#include "util/gl_resources.h"
#include "util/rehearsal.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"

namespace Effects {

// Modes 0 and 4 share one preset. Any mode outside 0 to 4 gets none, and update then sends none of
// the preset uniforms.
std::optional<FirePreset> FireModePreset(int mode) {
  switch (mode) {
    case 0:
    case 4:
      return FirePreset{{0.0015f, 0.004f}, {0.0005f, 0.003f}, 3.0f, 1.05f};
    case 1:
      return FirePreset{{0.0015f, 0.0015f}, {0.0002f, 0.0025f}, 4.0f, 3.005f};
    case 2:
      return FirePreset{{0.0015f, 0.004f}, {0.0005f, 0.003f}, 4.0f, 1.05f};
    case 3:
      return FirePreset{{0.0015f, 0.004f}, {0.0002f, 0.0025f}, 4.0f, 3.05f};
    default:
      return std::nullopt;
  }
}

Fire::Fire(int mode)
    : _program(std::make_unique<ShaderProgram>("data/effects/firesl/firesl.vert",
                                               "data/effects/firesl/firesl.frag")),
      _spark(std::make_unique<Texture>("data/effects/firesl/flames.jpg", false, true, GL_LINEAR,
                                       GL_LINEAR)),
      _mode(mode) {
  // The flame starts cold: both pictures cleared to zero heat, whatever clear colour the
  // caller has set.
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  for (auto& fbo : _fbos) {
    fbo = std::make_unique<FBO>(kSize, kSize, 3, 0);
    fbo->bind(true);
    fbo->unbind();
  }
  // Restores the clear colour read earlier, so building a Fire leaves it as it was.
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

Fire::~Fire() = default;

FBO& Fire::current() const { return *_fbos[static_cast<size_t>(_current)]; }

const std::shared_ptr<Texture>& Fire::current_texture() const { return current().textures.at(0); }

void Fire::update(double time) {
  // Each update feeds on the last one's picture: a rehearsal frame would move the fire on
  // ahead of the show. The warm-up has drawn it once already.
  if (InRehearsal()) return;
  // Blending and depth testing are turned off so that the pass overwrites the target. Depth
  // testing is turned back on at the end; blending stays off.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);

  // Flipping first makes the buffer about to be drawn become current(), while the other buffer,
  // holding the last picture, becomes the source.
  _current ^= 1;
  FBO& target = *_fbos[static_cast<size_t>(_current)];
  const FBO& previous = *_fbos[static_cast<size_t>(_current ^ 1)];
  target.bind(false);

  _program->Use();
  _program->SetUniformFloat("time", static_cast<float>(time));
  _program->SetUniformFloat("image_factor", image_factor);
  _program->SetUniformFloat("image_shinethrough", image_shinethrough);
  // Unit 0 holds the previous picture (bound by DrawTextureFullScreen), unit 1 the optional image,
  // and unit 2 the spark.
  _program->SetUniformInt("texPrevious", 0);
  _program->SetUniformInt("texImage", 1);
  _program->SetUniformInt("texSpark", 2);
  _program->SetUniformMat4("ProjectionMatrix", UnitSquareProjection().data());
  _program->SetUniformInt("mode", _mode);
  if (const auto preset = FireModePreset(_mode)) {
    _program->SetUniformVec2("offset", preset->offset.x, preset->offset.y);
    _program->SetUniformVec2("flicker", preset->flicker.x, preset->flicker.y);
    _program->SetUniformFloat("size", preset->size);
    _program->SetUniformFloat("samples_multiplier", preset->samples_multiplier);
  }

  if (image) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(image->_tex_target, image->id);
  }
  // Unit 2 is left active here; DrawTextureFullScreen switches to unit 0 itself before binding.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(_spark->_tex_target, _spark->id);

  DrawTextureFullScreen(*previous.textures.at(0));

  target.unbind();
  glEnable(GL_DEPTH_TEST);
}

void Fire::render(double beat) {
  // The beat is passed straight to update as its time.
  update(beat);
  static SharedGLObject<ShaderProgram> shared;
  // The static holder keeps one textured-colour program for every Fire.
  const ShaderProgram& program = shared.Get([] {
    return std::make_unique<ShaderProgram>(DefaultTexture2DColorConstructor("EffectsFire"));
  });
  program.Use();
  program.SetUniformMat4("ProjectionMatrix", UnitSquareProjection().data());
  program.SetUniformVec4("Color", color);
  program.SetUniformInt("Texture", 0);

  DrawTextureFullScreen(*current_texture());
}

}  // namespace Effects
