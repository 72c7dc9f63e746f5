// The greetings spinner of production 8 in its run tree, drawn as the scene manager
// draws it: the wheels carry white letters, and the word on display glows green while
// the wheels rest and red while they turn.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "mv_scene_fixture.h"
#include "objects3d/model_cache.h"
#include "scenes.h"
#include "scenes/scene_classes.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 274;

struct Census {
  int white = 0, green = 0, red = 0;
};

// Letter pixels by colour: white (all channels bright and alike) and the two glows (one
// channel well above the other two).
Census CountLetters(const std::vector<uint8_t>& rgba) {
  Census c;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    if (std::min({r, g, b}) >= 140 && std::max({r, g, b}) - std::min({r, g, b}) <= 40) ++c.white;
    if (g >= 160 && g > r + 60 && g > b + 60) ++c.green;
    if (r >= 160 && r > g + 60 && r > b + 60) ++c.red;
  }
  return c;
}

class GreetSpinnerGL : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    _previous = fs::current_path();
    const fs::path run = fs::path(OXTRELLE_BINARY_DIR) / "run/8";
    ASSERT_TRUE(fs::exists(run / "data")) << "build the run tree: oxtrelle-run-8";
    fs::current_path(run);
    testsupport::GLTestContext::Get().Reset();
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    CreateSystemConfig(8, DataFileModeLoose);
    music = std::make_unique<Music>();
    for (const TrackDefault& t : mvtest::SharedCameraTracks()) music->open_sync_track(t.name, t.value, true);
    scene = CreateGreetSpinner();
    scene->_music = music.get();
    scene->_model_cache = cache.get();
    scene->_keyboard = &keys;
    scene->_frame_info = &info;
    scene->_aspect = float(kWidth) / float(kHeight);
    ResetGLState();
    scene->Init();
    scene->Reshape(kWidth, kHeight);
  }
  void TearDown() override {
    scene.reset();
    cache.reset();
    music.reset();
    ResetDataFileService();
    if (!_previous.empty()) fs::current_path(_previous);
    testsupport::GLTestContext::Get().Reset();
  }
  Census DrawAt(double beat) {
    testsupport::GLTestContext::Get().Reset();
    music->set_seconds(beat * 60.0 / music->tempo);
    ResetGLState();
    scene->Reshape(kWidth, kHeight);
    scene->Draw();
    glFinish();
    return CountLetters(testsupport::ReadPixels(0, 0, kWidth, kHeight));
  }

  std::unique_ptr<Music> music;
  std::unique_ptr<ModelCache> cache = std::make_unique<ModelCache>();
  KeyboardState keys{};
  FrameInfo info{};
  std::unique_ptr<Scene> scene;
  testsupport::ThrowOnFatal fatal_;

 private:
  fs::path _previous;
};

TEST_F(GreetSpinnerGL, WhiteLettersAndTheWordOnDisplayGlowsGreenAtRestAndRedWhileTurning) {
  // Beat 358: "Awaiting signal" at rest. Beat 358.875: halfway to "Receiving".
  const Census rest = DrawAt(358.0);
  const Census turning = DrawAt(358.875);
  for (const Census& c : {rest, turning}) EXPECT_GT(c.white, 1500) << "the letters on the wheels are white";
  EXPECT_GT(rest.green, 300);
  EXPECT_LT(rest.red, rest.green / 10);
  EXPECT_GT(turning.red, 300);
  EXPECT_LT(turning.green, turning.red / 10);
}

}  // namespace
