// Shared set-up for the texture, cube-map and framebuffer tests that draw: the test
// window's context, fatal errors as exceptions, loose data files in a fresh folder. The 3D
// renderer's fixture builds on it.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/gl_context.h"
#include "support/test_support.h"
#include "util/data/datafile.h"

using testsupport::FatalMessage;

namespace texgl {

class GLFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    testsupport::GLTestContext::Get().Reset();
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "GL error left behind";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    ResetDataFileService();
  }


  static GLint Integer(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
  }

  // Copies the repository's data files the code under test reads into the test folder.
  static void CopyData(const std::string& relative) {
    const auto from = std::filesystem::path(OXTRELLE_SOURCE_DIR) / relative;
    std::filesystem::create_directories(std::filesystem::path(relative).parent_path());
    std::filesystem::copy_file(from, relative);
  }

  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
};

// Level `level` of a 2D texture as RGBA bytes.
inline std::vector<uint8_t> ReadTexture(GLenum target, GLuint id, int level, int w, int h) {
  // The software rasteriser can miss that a level is still being drawn (a mip level being
  // made, say) when earlier work is pending, and hand back what the level held before.
  glFinish();
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  glBindTexture(target, id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

}  // namespace texgl
