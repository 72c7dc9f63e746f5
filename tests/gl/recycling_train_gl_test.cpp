// The recycling train of production 7 in its run tree, drawn as the scene manager draws
// it with the camera on the CRT monitor: the screen shows the text-mode picture (the
// rotozoom's colours), the green typed greetings, or nothing when it is switched off.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mv_scene_fixture.h"
#include "objects3d/model_cache.h"
#include "scenes.h"
#include "scenes/scene_classes.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "scenes/qrttrain/qrttrain.h"
#include "util/data/datafile.h"
#include "util/light/light.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 480, kHeight = 206;

struct Census {
  int colourful = 0;  // a strongly saturated pixel that is not green
  int green = 0;      // green well above red and blue
  int lit = 0;
};

// Pixels of the middle of the window, where the screen is.
Census CountScreen(const std::vector<uint8_t>& rgba) {
  Census c;
  for (int y = kHeight * 3 / 8; y < kHeight * 5 / 8; ++y) {
    for (int x = kWidth * 3 / 8; x < kWidth * 5 / 8; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
      const int r = p[0], g = p[1], b = p[2];
      const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
      if (hi > 40) ++c.lit;
      if (g >= 120 && g > r + 50 && g > b + 50) ++c.green;
      else if (hi >= 120 && hi - lo >= 80) ++c.colourful;
    }
  }
  return c;
}

class RecyclingTrainGL : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    _previous = fs::current_path();
    const fs::path run = fs::path(OXTRELLE_BINARY_DIR) / "run/7";
    ASSERT_TRUE(fs::exists(run / "data")) << "build the run tree: oxtrelle-run-7";
    fs::current_path(run);
    testsupport::GLTestContext::Get().Reset();
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    CreateSystemConfig(7, DataFileModeLoose);
    Config().musicFile.clear();  // the silent clock: no spectra to take at load
    music = std::make_unique<Music>();
    for (const TrackDefault& t : mvtest::SharedCameraTracks()) music->open_sync_track(t.name, t.value, true);
    scene = CreateQRTTrain();
    scene->_music = music.get();
    scene->_model_cache = cache.get();
    scene->_keyboard = &keys;
    scene->_frame_info = &info;
    scene->_aspect = float(kWidth) / float(kHeight);
    ResetGLState();
    Light::ReleaseShadowTextures();
    scene->Init();
    scene->Reshape(kWidth, kHeight);
    // The monitor alone, turned to the camera, at rest; the camera straight at its screen.
    for (const char* off : {"fftrEnable", "clownEnabled", "keybEnable", "trainEnabled", "recyEnable", "fireEnable",
                            "rastaEnable", "textLaserOn", "shadowEnabled", "crtmSinHeight", "crtmX", "crtmY",
                            "crtmZ", "asciiFullScreen", "textStart"})
      Key(off, 0.0f);
    Key("crtmRotateY", -1.5707964f);
    Key("crtmScale", 1.0f);
    Key("asciiScene", 1.0f);
    const float screen_x = 1.93f, screen_y = 1.9f, screen_z = 3.3f;
    Key("cameraEyeX", screen_x);
    Key("cameraEyeY", screen_y);
    Key("cameraEyeZ", screen_z + 4.5f);
    Key("cameraDstX", screen_x);
    Key("cameraDstY", screen_y);
    Key("cameraDstZ", screen_z);
  }
  void TearDown() override {
    scene.reset();
    cache.reset();
    music.reset();
    ResetDataFileService();
    if (!_previous.empty()) fs::current_path(_previous);
    testsupport::GLTestContext::Get().Reset();
  }
  void Key(const std::string& name, float value) {
    for (SyncTrackEntry& e : music->sync_tracks) {
      if (e.name == name && e.track) {
        e.track->keys = {SyncKey{0, value, SyncHold}};
        return;
      }
    }
    ADD_FAILURE() << "no track " << name;
  }
  Census Draw() {
    testsupport::GLTestContext::Get().Reset(0, 0, 0, 0);
    ResetGLState();
    scene->Reshape(kWidth, kHeight);
    scene->Draw();
    glFinish();
    return CountScreen(testsupport::ReadPixels(0, 0, kWidth, kHeight));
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

TEST_F(RecyclingTrainGL, MonitorScreenShowsTheTextModePictureOrTheTypedGreetings) {
  const int area = (kWidth / 4) * (kHeight / 4);
  Key("crtsEnable", 1.0f);
  const Census picture = Draw();
  EXPECT_GT(picture.colourful, area / 4) << "the rotozoom's colours fill the screen";

  Key("crtsEnable", 0.0f);
  const Census off = Draw();
  EXPECT_LT(off.colourful, area / 50) << "without its screen the monitor shows its dark tube";

  Key("crtsEnable", 2.0f);
  Key("textProg", 0.0f);
  const Census untyped = Draw();
  EXPECT_LT(untyped.green, area / 100) << "nothing typed yet";
  Key("textProg", 200.0f);
  Key("textSize", 72.0f);
  Key("textX", 0.06f);
  Key("textY", 0.88f);
  Key("textDistY", -0.095f);
  const Census typed = Draw();
  EXPECT_GT(typed.green, area / 50) << "green greetings on the screen";
  EXPECT_LT(typed.colourful, area / 50) << "the text-mode picture has left the screen";
}

TEST_F(RecyclingTrainGL, ShadowMapIsMadeAtTheSizeTheStageDrawsItsShadowsAt) {
  // The light asks for 4096 by default; six faces of that would be 400 MB of which the
  // shadow passes fill a corner.
  auto& stage = static_cast<QRTTrain&>(*scene).world();
  EXPECT_EQ(Light::ShadowTextureSize(), stage.shadow_map_limit);
  Key("shadowEnabled", 1.0f);
  Draw();
  EXPECT_EQ(Light::ShadowTextureSize(), stage.shadow_map_limit);
}

}  // namespace
