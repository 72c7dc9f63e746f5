// Shared set-up for the tests that draw with the 3D renderer: the test window's context,
// fatal errors as exceptions, and a data tree that joins the repository's hand-written
// files (shaders) with the generated ones (environment maps, lookup table, sprites).
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/gl_context.h"
#include "support/link_tree.h"
#include "support/test_support.h"
#include "util/data/datafile.h"

namespace render3d {

namespace fs = std::filesystem;
using testsupport::LinkTree;

class GLFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    LinkTree(fs::path(OXTRELLE_SOURCE_DIR) / "data", "data");
    const fs::path generated = fs::path(OXTRELLE_BINARY_DIR) / "generated/data";
    ASSERT_TRUE(fs::is_directory(generated)) << "build the oxtrelle-images target first";
    LinkTree(generated, "data");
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

  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
};

}  // namespace render3d
