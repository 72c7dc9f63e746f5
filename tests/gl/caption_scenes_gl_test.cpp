// The caption scenes drawn into the test window: the vector-path caption's coloured line
// and its grey shadow, read back and located by colour.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "scenes/scene_classes.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

// Where the pixels of one kind lie: their bounding box (x1, y1 exclusive) and count.
struct Extent {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
  void Add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x + 1);
    y1 = std::max(y1, y + 1);
    ++count;
  }
};

// Pixels by kind: red (the text colour) and grey (the shadow), in window coordinates.
void Classify(Extent& red, Extent& grey) {
  const auto& gl = testsupport::GLTestContext::Get();
  const auto pixels = testsupport::ReadPixels(0, 0, gl.width(), gl.height());
  for (int y = 0; y < gl.height(); ++y) {
    for (int x = 0; x < gl.width(); ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * gl.width() + x) * 4];
      Extent* c = nullptr;
      if (p[0] > 120 && p[1] < 40 && p[2] < 40) c = &red;
      if (p[0] > 20 && std::abs(p[0] - p[1]) < 4 && std::abs(p[1] - p[2]) < 4) c = &grey;
      if (c) c->Add(x, y);
    }
  }
}

class CaptionScenesGL : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    testsupport::GLTestContext::Get().Reset();
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    fs::create_directories(dir.path() / "data/common/fonts");
    for (const char* name : {"agencyr.ttf", "SegUIVar.ttf"}) {
      fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                    dir.path() / "data/common/fonts" / name);
    }
    CreateSystemConfig(10, DataFileModeLoose);
    Config().musicFile.clear();
    music = std::make_unique<Music>();
  }
  void TearDown() override {
    music.reset();
    ResetDataFileService();
    testsupport::GLTestContext::Get().Reset();
  }
  // Registers every caption track as a constant first (the scene's defaults where the
  // test gives no value), so the scene's own registrations keep them.
  void Tracks(const std::map<std::string, float>& values) {
    std::map<std::string, float> all = {
        {"textScene", 0},   {"textFade", 1},   {"textFade2", 1},  {"textY", 0.12f},      {"textX", 0.6f},
        {"textY2", 0.02f},  {"textX2", 0.6f},  {"textSize", 64},  {"textScaleX", 1},     {"textColH", 1},
        {"textColS", 1},    {"textColL", 1},   {"textShadowOffset", 1}};
    for (const auto& [name, value] : values) all[name] = value;
    for (const auto& [name, value] : all) music->open_sync_track(name, value, false);
  }
  void DrawOnce(std::unique_ptr<Scene>& scene) {
    scene->_music = music.get();
    scene->Init();
    const auto& gl = testsupport::GLTestContext::Get();
    testsupport::GLTestContext::Get().Reset();
    scene->Reshape(gl.width(), gl.height());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    scene->Draw();
    glDisable(GL_BLEND);
    glUseProgram(0);
  }
  // Draws the red caption with its shadow at `offset` and checks where the shadow lands.
  void ExpectShadowShift(float offset);

  testsupport::TempDir dir{true};
  std::unique_ptr<Music> music;
};

// Red text (hue 0, lightness 0.5) over a shadow of lightness 0.125, one large line.
const std::map<std::string, float> kRedCaption = {
    {"textScene", 1}, {"textFade", 1},   {"textFade2", 0}, {"textX", 0.1f},    {"textY", 0.4f},
    {"textSize", 160}, {"textColH", 0}, {"textColS", 1},  {"textColL", 0.5f}, {"textScaleX", 1}};

TEST_F(CaptionScenesGL, ShadowOffsetZeroPrintsOnlyTheGreyShadow) {
  auto tracks = kRedCaption;
  tracks["textShadowOffset"] = 0.0f;
  Tracks(tracks);
  auto scene = CreateConvolve23Text();
  DrawOnce(scene);
  Extent red, grey;
  Classify(red, grey);
  EXPECT_EQ(red.count, 0);
  EXPECT_GT(grey.count, 500);
}

// The shadow is the same line moved by 1 % of the height (4.8 pixels) per unit of
// offset, against the offset's sign: a negative offset puts it up and right of the caption.
void CaptionScenesGL::ExpectShadowShift(float offset) {
  auto tracks = kRedCaption;
  tracks["textShadowOffset"] = offset;
  Tracks(tracks);
  auto scene = CreateConvolve23Text();
  DrawOnce(scene);
  Extent red, grey;
  Classify(red, grey);
  ASSERT_GT(red.count, 500);
  ASSERT_GT(grey.count, 50);
  const double shift = -4.8 * offset;
  EXPECT_NEAR(grey.x0 - red.x0, shift, 2.0);
  EXPECT_NEAR(grey.y0 - red.y0, shift, 2.0);
  EXPECT_NEAR(grey.x1 - red.x1, shift, 2.0);
  EXPECT_NEAR(grey.y1 - red.y1, shift, 2.0);
}

TEST_F(CaptionScenesGL, NegativeOffsetPutsTheCaptionBelowLeftOfItsShadow) { ExpectShadowShift(-1.0f); }

TEST_F(CaptionScenesGL, PositiveOffsetPutsTheCaptionAboveRightOfItsShadow) { ExpectShadowShift(1.0f); }

TEST_F(CaptionScenesGL, SpaceAgencyCaptionFadesItsLinesApart) {
  // Title faded out, subtitle shown: only the lower line's band has lit pixels.
  Tracks({{"textScene", 0}, {"textFade", 0}, {"textFade2", 1}, {"textY", 0.6f}, {"textY2", 0.1f},
          {"textX", 0.05f}, {"textX2", 0.05f}, {"textSize", 64}, {"textColL", 1}});
  auto scene = CreateGh22text();
  DrawOnce(scene);
  const auto& gl = testsupport::GLTestContext::Get();
  const auto pixels = testsupport::ReadPixels(0, 0, gl.width(), gl.height());
  int low = 0, high = 0;
  for (int y = 0; y < gl.height(); ++y)
    for (int x = 0; x < gl.width(); ++x)
      if (pixels[(static_cast<size_t>(y) * gl.width() + x) * 4] > 128) ++(y < gl.height() / 2 ? low : high);
  EXPECT_GT(low, 200);
  EXPECT_EQ(high, 0);
}

}  // namespace
