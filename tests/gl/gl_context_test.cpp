/*
 * Checks that the shared test context is OpenGL 4.5 with the compatibility profile and that a
 * clear to red reads back red.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <string>

#include "support/gl_context.h"

TEST(GLContext, CompatibilityContextClearsAndReadsBack) {
  auto& gl = testsupport::GLTestContext::Get();
  const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // rfind at position 0 tests for a prefix.
  EXPECT_EQ(version.rfind("4.5", 0), 0u) << version;
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
  gl.Reset(1.0f, 0.0f, 0.0f, 1.0f);
  const auto p = testsupport::ReadPixel(10, 10);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
}
