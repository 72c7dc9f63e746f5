/*
 * Puts GL back into the engine's baseline fixed-function state, and switches to an additive
 * blending state for sprites. The sprite state persists until the next ResetGLState, which undoes
 * every change it makes.
 */
#include "util/gl_state.h"

#include <GL/glew.h>

void ResetGLState() {
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLineWidth(1.0f);

  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

  // Texture enables are per unit; the ones that matter are unit 0's, whichever unit the
  // last drawer left active.
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_Q);

  // Only the texture matrix: scenes own their modelview and projection.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);

  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_COLOR_MATERIAL);

  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_DEPTH_TEST);

  glEnable(GL_LIGHT0);
  // Only light 0 stays lit; lights 1 to 7 are switched off.
  for (int i = 1; i < 8; ++i) glDisable(GL_LIGHT0 + i);

  glEnable(GL_MULTISAMPLE);
  glEnable(GL_NORMALIZE);

  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_CUBE_MAP);

  glClearDepth(1.0);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glShadeModel(GL_SMOOTH);

  glBindTexture(GL_TEXTURE_1D, 0);
  // Unbinds the 2D texture on units 0 to 7, stepping back to unit 0 after each one, so unit 0 ends
  // active.
  for (int i = 0; i < 8; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_FRAMEBUFFER_SRGB);
}

void UseAdditiveSpriteState(bool depth_writes_off) {
  glEnable(GL_BLEND);
  // Result is destination plus source times alpha: red at alpha 0.5 over grey 0.2 gives (0.7, 0.2,
  // 0.2).
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  if (depth_writes_off) glDepthMask(GL_FALSE);
  // The depth test goes off whether or not depth writes are closed.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_CULL_FACE);
}
