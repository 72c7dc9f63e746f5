/*
 * Draws the oscilloscope effect at the current beat into the scene's framebuffer, then adds that
 * framebuffer's first colour texture over whatever is already drawn as one quad covering the
 * viewport.
 */
#include "scenes/oscilloscope/oscilloscope_scene.h"

#include <GL/glew.h>

#include "effects/oscilloscope.h"
#include "scenes/scene_classes.h"
#include "util/easydraw/easydraw.h"
#include "util/fbo/fbo.h"
#include "util/music/music.h"
#include "util/shaderprogram/default_shaders.h"

OscilloscopeScene::OscilloscopeScene() = default;
OscilloscopeScene::~OscilloscopeScene() = default;

void OscilloscopeScene::Init() { _effect = std::make_unique<Effects::Oscilloscope>(_music); }

void OscilloscopeScene::Draw() {
  _fbo->bind(true);
  _effect->render(_music->get_beat());
  _fbo->unbind();

  // GL_ONE, GL_ONE adds the waveform's colour to the layer, so black pixels leave it unchanged.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  UseDefaultTexture2DShader();
  // Depth testing is off for the quad so earlier depth cannot hide it; the pushed depth state is
  // restored afterwards.
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  const Texture& colour = *_fbo->textures.front();
  glBindTexture(colour._tex_target, colour.id);
  DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
  glPopAttrib();
}

std::unique_ptr<Scene> CreateOscilloscope() { return std::make_unique<OscilloscopeScene>(); }
