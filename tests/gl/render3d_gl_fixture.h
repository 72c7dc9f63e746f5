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
#include "gl/texture_gl_fixture.h"
#include "support/test_support.h"
#include "util/data/datafile.h"

namespace render3d {

namespace fs = std::filesystem;
using testsupport::LinkTree;

// The plain GL fixture (context, fatal errors, loose data in a fresh folder) with the data
// tree laid into that folder.
class GLFixture : public texgl::GLFixture {
 protected:
  void SetUp() override {
    texgl::GLFixture::SetUp();
    LinkTree(fs::path(OXTRELLE_SOURCE_DIR) / "data", "data");
    const fs::path generated = fs::path(OXTRELLE_BINARY_DIR) / "generated/data";
    ASSERT_TRUE(fs::is_directory(generated)) << "build the oxtrelle-images target first";
    LinkTree(generated, "data");
  }
};

}  // namespace render3d
