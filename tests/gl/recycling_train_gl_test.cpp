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
#include "run_tree_scene_fixture.h"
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

class RecyclingTrainGL : public runtreetest::RunTreeSceneGL {
 protected:
  void SetUp() override {
    EnterRunTree(7, true);  // the silent clock: no spectra to take at load
    if (HasFatalFailure()) return;
    music = std::make_unique<Music>();
    for (const TrackDefault& t : mvtest::SharedCameraTracks()) music->open_sync_track(t.name, t.value, true);
    Light::ReleaseShadowTextures();
    Load(CreateQRTTrain(), kWidth, kHeight);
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
  void Key(const std::string& name, float value) { Hold(name, value); }
  Census Draw() {
    testsupport::GLTestContext::Get().Reset(0, 0, 0, 0);
    ResetGLState();
    scene->Reshape(kWidth, kHeight);
    scene->Draw();
    glFinish();
    return CountScreen(testsupport::ReadPixels(0, 0, kWidth, kHeight));
  }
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
  EXPECT_EQ(Light::ShadowTextureSize(), kQRTShadowSize);
  Key("shadowEnabled", 1.0f);
  Draw();
  EXPECT_EQ(Light::ShadowTextureSize(), kQRTShadowSize);
  for (const auto& light : static_cast<QRTTrain&>(*scene).world().scene.lights) {
    EXPECT_EQ(light->shadowSize, kQRTShadowSize);
  }
}

}  // namespace
