// The engine's default GL state before a scene or effect draws.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>

#include "support/gl_context.h"
#include "util/gl_state.h"

namespace {

// Reads one of the fixed-function matrices as 16 floats in GL's column-major order.
std::array<float, 16> Matrix(GLenum which) {
  std::array<float, 16> m{};
  glGetFloatv(which, m.data());
  return m;
}

TEST(ResetGLState, RestoresTheDefaultsAndLeavesTheSceneMatricesAlone) {
  testsupport::GLTestContext::Get().Reset();
  // Bound to units 0 and 5, to check that ResetGLState clears more than the active unit.
  GLuint texture = 0;
  glGenTextures(1, &texture);

  // A scene that left everything in a mess.
  glEnable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_GREATER);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_TEXTURE_CUBE_MAP);
  glEnable(GL_LIGHT3);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glClearColor(0.3f, 0.3f, 0.3f, 1);
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE5}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  // The texture matrix is scaled, while the reset must bring it back to identity.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(2, 2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  // Snapshots that the reset must leave exactly as they are.
  const auto modelview = Matrix(GL_MODELVIEW_MATRIX);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(4, 4, 4);
  const auto projection = Matrix(GL_PROJECTION_MATRIX);

  ResetGLState();
  // The reset must raise no GL error, even with legacy state enabled.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // GL_FRAMEBUFFER_SRGB was never enabled above, yet it must still end up off.
  for (GLenum off : {GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_TEXTURE_GEN_S,
                     GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_LIGHT3, GL_FRAMEBUFFER_SRGB}) {
    EXPECT_FALSE(glIsEnabled(off)) << std::hex << off;
  }
  // None of these was turned on above, so they must be on after the reset.
  for (GLenum on : {GL_DEPTH_TEST, GL_LIGHT0, GL_COLOR_MATERIAL, GL_TEXTURE_CUBE_MAP_SEAMLESS,
                    GL_MULTISAMPLE, GL_NORMALIZE}) {
    EXPECT_TRUE(glIsEnabled(on)) << std::hex << on;
  }
  GLint value = 0;
  glGetIntegerv(GL_DEPTH_WRITEMASK, &value);
  EXPECT_EQ(value, GL_TRUE);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LESS);
  GLint modes[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  std::array<float, 4> clear{};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
  EXPECT_EQ(clear, (std::array<float, 4>{0, 0, 0, 0}));

  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE0);
  // Both units that held the texture must be empty after the reset.
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE5}) {
    glActiveTexture(unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
  }
  // Leaves unit 0 active again after the checks.
  glActiveTexture(GL_TEXTURE0);

  glGetIntegerv(GL_MATRIX_MODE, &value);
  EXPECT_EQ(value, GL_MODELVIEW);
  const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Matrix(GL_TEXTURE_MATRIX), identity);
  // The scene's modelview and projection matrices survive the reset unchanged.
  EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), modelview);
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);

  // Deletes the texture and resets the matrices, so later tests start from identity.
  glDeleteTextures(1, &texture);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace
