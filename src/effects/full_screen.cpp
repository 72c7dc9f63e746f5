/*
 * Draws a texture across the unit square, saving the depth state with glPushAttrib and restoring
 * it after the quad.
 */
#include "effects/full_screen.h"

#include <GL/glew.h>

#include "util/easydraw/easydraw.h"
#include "util/texture/texture.h"

namespace Effects {

void DrawTextureFullScreen(const Texture& texture) {
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(texture._tex_target, texture.id);
  DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
  glPopAttrib();
}

}  // namespace Effects
