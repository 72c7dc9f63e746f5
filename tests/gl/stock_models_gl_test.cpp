// The stock models drawn by the renderer as a scene would: each shows up centred, lit
// from the light's side and dark on the far side, with smooth shading where it should be.
// With OXTRELLE_TEST_PNG_DIR set the pictures are written there for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "objects3d/objects3d.h"
#include "support/gl_context.h"
#include "support/link_tree.h"
#include "support/test_support.h"
#include "util/camera/camera.h"
#include "util/data/datafile.h"
#include "util/light/light.h"

namespace {

namespace fs = std::filesystem;
using testsupport::LinkTree;

struct Picture {
  int size = 0;
  std::vector<uint8_t> rgba;  // bottom row first
  float Luma(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
  }
};

class StockModels : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    LinkTree(fs::path(OXTRELLE_SOURCE_DIR) / "data", "data");
    LinkTree(fs::path(OXTRELLE_BINARY_DIR) / "generated/data", "data");
    testsupport::GLTestContext::Get().Reset();
  }
  void TearDown() override {
    fs::current_path(previous_);
    ResetDataFileService();
  }

  // Camera in front and above, light from the upper right front.
  Picture Draw(const std::string& file, int size = 256) {
    Objects3D object(file);
    auto& camera = object.AddCamera();
    camera->LookAt({0.0f, 1.5f, 5.5f}, {0, 0, 0}, {0, 1, 0});
    camera->SetYfov(45.0f);
    camera->SetNearFar(0.1f, 100.0f);
    auto& light = object.AddLight();
    light->SetPosition(4.0f, 3.0f, 4.0f);
    object.Reshape(size, size, 1.0f);
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    object.DrawSceneGraph();
    Picture picture;
    picture.size = size;
    picture.rgba.resize(size_t(size) * size_t(size) * 4);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    if (const char* out = std::getenv("OXTRELLE_TEST_PNG_DIR")) {
      stbi_flip_vertically_on_write(1);
      const std::string name = std::string(out) + "/" + fs::path(file).stem().string() + ".png";
      stbi_write_png(name.c_str(), size, size, 4, picture.rgba.data(), size * 4);
      stbi_flip_vertically_on_write(0);
    }
    return picture;
  }

  testsupport::TempDir dir_;
  fs::path previous_;
  testsupport::ThrowOnFatal fatal_;
};

TEST_F(StockModels, EachIsCentredAndLitFromTheLightsSide) {
  for (const char* file : {"data/models/zendrift/cube_flat/cube_flat.glb",
                           "data/models/zendrift/beveled_cube/beveled_cube.glb",
                           "data/models/zendrift/sphere/sphere.glb"}) {
    SCOPED_TRACE(file);
    const Picture p = Draw(file);
    const int c = p.size / 2;
    EXPECT_GT(p.Luma(c, c), 10.0f) << "nothing at the centre";
    EXPECT_LT(p.Luma(2, 2), 1.0f) << "background corner";
    EXPECT_LT(p.Luma(p.size - 3, p.size - 3), 1.0f) << "background corner";
    // Covered symmetrically left and right of the centre (the model is centred).
    int left = 0, right = 0;
    for (int x = 0; x < p.size; ++x) {
      if (p.Luma(x, c) > 1.0f) (x < c ? left : right)++;
    }
    EXPECT_NEAR(left, right, p.size / 32) << "off-centre";
    // The light is to the right: the right of the model is brighter than its left.
    const int dx = p.size / 8;
    EXPECT_GT(p.Luma(c + dx, c), p.Luma(c - dx, c) + 5.0f);
  }
}

TEST_F(StockModels, SphereShadesSmoothlyCubeFacesFlat) {
  // Along a horizontal line through the sphere the brightness changes in small steps;
  // across the flat cube's front face it is constant.
  const Picture sphere = Draw("data/models/zendrift/sphere/sphere.glb");
  const int c = sphere.size / 2;
  float largest_step = 0;
  for (int x = c - sphere.size / 8; x < c + sphere.size / 8; ++x) {
    largest_step = std::max(largest_step, std::abs(sphere.Luma(x + 1, c) - sphere.Luma(x, c)));
  }
  EXPECT_LT(largest_step, 12.0f);
  const Picture cube = Draw("data/models/zendrift/cube_flat/cube_flat.glb");
  EXPECT_NEAR(cube.Luma(c - 10, c - 10), cube.Luma(c + 10, c - 10), 6.0f);
}

}  // namespace
