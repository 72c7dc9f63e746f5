// The recycling train of production 7 in its run tree, drawn as the scene manager draws
// it with the camera on the CRT monitor: the screen shows the text-mode picture (the
// rotozoom's colours), the green typed greetings, or nothing when it is switched off.
// Also the keyboard's keys lit by the lead notes, and the laser's failure without a glow
// picture.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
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
#include "platform/window.h"
#include "util/ascii/asciiclock.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/fbo/fbo.h"
#include "util/gl_state.h"
#include "util/light/light.h"
#include "util/music/music.h"
#include "util/music/note_data.h"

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
    OpenTrackTable(*music, "", mvtest::SharedCameraTracks());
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

// The right end of the keyboard from above and in front, nothing else of the stage.
class RecyclingKeyboardGL : public RecyclingTrainGL {
 protected:
  void SetUp() override {
    RecyclingTrainGL::SetUp();
    if (HasFatalFailure()) return;
    Key("crtmEnabled", 0.0f);
    Key("keybEnable", 1.0f);
    Key("keybScale", 1.0f);
    Key("keybX", 0.0f);
    Key("keybY", 0.45f);  // the case on the floor
    Key("keybZ", 0.0f);
    Key("cameraEyeX", 3.0f);
    Key("cameraEyeY", 3.0f);
    Key("cameraEyeZ", 4.0f);
    Key("cameraDstX", 3.0f);
    Key("cameraDstY", 0.5f);
    Key("cameraDstZ", 0.0f);
  }
  // The lead note track (14) holding the given MIDI keys from beat 0.
  void HoldNotes(std::vector<uint8_t> midi) {
    music->note_data = std::make_unique<NoteData>();
    music->note_data->tracks.resize(15);
    for (const uint8_t key : midi) {
      NoteKey k;
      k.key = key;
      k.events = {0.0};
      music->note_data->tracks[14].keys.push_back(k);
    }
  }
};

// Pixels clearly brighter than in the picture without notes: a key's glow (three parts
// red to one of green and blue, which on a white key saturates to white).
int BrighterPixels(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& dark) {
  int n = 0;
  for (size_t i = 0; i + 3 < picture.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (picture[i + c] > dark[i + c] + 40) {
        ++n;
        break;
      }
    }
  }
  return n;
}

TEST_F(RecyclingKeyboardGL, TheTopKeyGlowsOnlyAsItsMaterialSays) {
  HoldNotes({});
  const std::vector<uint8_t> dark = DrawAt(2.0);
  // The top key is a node drawn once: the renderer takes no instance colours for it, and
  // its material has no glow of its own.
  HoldNotes({108});
  EXPECT_EQ(BrighterPixels(DrawAt(2.0), dark), 0);
  // Key 59, one of the twenty outer white keys drawn by one node, glows with its note
  // (and keeps its glow once the track no longer has it, so it comes second).
  HoldNotes({107});
  EXPECT_GT(BrighterPixels(DrawAt(2.0), dark), 40) << "the held key glows";
  // A note above the top key stops the frame with the keyboard's error.
  HoldNotes({109});
  try {
    DrawAt(2.0);
    ADD_FAILURE() << "no error for a note above the keyboard";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Halp key sets");
  }
}

TEST_F(RecyclingTrainGL, TheLaserWithoutAGlowPictureFails) {
  Key("textLaserOn", 1.0f);
  Key("rndrGlow", 0.0f);  // the stage's draw would make its glow framebuffer again
  static_cast<QRTTrain&>(*scene).world().ReleaseScratchBuffers();
  try {
    Draw();
    ADD_FAILURE() << "the laser drew without a picture";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Trying to radialblur without setting texture");
  }
}

TEST_F(RecyclingTrainGL, ShadowMapIsMadeAtTheStageLightsOwnSize) {
  // Made at Init, at the light's own 4096 a face, and neither the draw nor the shadow
  // switch changes it.
  const auto face_width = [] {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_CUBE_MAP, Light::ShadowCubeMap());
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return width;
  };
  ASSERT_NE(Light::ShadowCubeMap(), 0u);
  EXPECT_EQ(Light::ShadowTextureSize(), 4096);
  EXPECT_EQ(face_width(), 4096);
  Key("shadowEnabled", 1.0f);
  Draw();
  EXPECT_EQ(Light::ShadowTextureSize(), 4096);
  EXPECT_EQ(face_width(), 4096);
  for (const auto& light : static_cast<QRTTrain&>(*scene).world().scene.lights) {
    EXPECT_EQ(light->shadowSize, 4096);
  }
}

}  // namespace

namespace {

// Production 7 walked through the scene manager the way a seek walks it: the clock set
// straight to a moment whose draw variants no frame has needed yet, against the same
// moment approached frame by frame. Text-mode time follows the walk, so that the fire's
// steps depend on the walked time alone.
class RecyclingSeekGL : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_ = &testsupport::GLTestContext::Get();
    _previous = fs::current_path();
    const fs::path run = fs::path(OXTRELLE_BINARY_DIR) / "run/7";
    ASSERT_TRUE(fs::exists(run / "data")) << "build the run tree: oxtrelle-run-7";
    fs::current_path(run);
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    CreateSystemConfig(7, DataFileModeLoose);
    SystemConfig& config = Config();
    config.musicFile.clear();  // the silent clock
    config.width = gl_->width();
    config.height = gl_->height();
    // A window to swap, as the program has: the loading screen draws only where it has one.
    config.hdc = platform::MainWindow();
    RedrawLoadingScreenAfterEachLoad();
    SetAsciiClock([this] { return walked_ms_; });
  }
  void TearDown() override {
    manager_.reset();
    SetAsciiClock({});
    ResetDataFileService();
    if (!_previous.empty()) fs::current_path(_previous);
    testsupport::GLTestContext::Get().Reset();
  }

  // The composed picture of the frame at `seconds`, resolved, as RGBA rows.
  std::vector<uint8_t> FrameAt(double seconds) {
    walked_ms_ = static_cast<uint32_t>(seconds * 1000.0);
    manager_->music().set_seconds(seconds);
    manager_->Frame();
    FBO& composition = manager_->composition_fbo(0);
    const int w = composition.width, h = composition.height;
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, composition.framebuffer);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    std::vector<uint8_t> rgba = testsupport::ReadPixels(0, 0, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    return rgba;
  }

  testsupport::GLTestContext* gl_ = nullptr;
  std::unique_ptr<Scenes> manager_;
  uint32_t walked_ms_ = 0;
  testsupport::ThrowOnFatal fatal_;

 private:
  fs::path _previous;
};

double MeanLevel(const std::vector<uint8_t>& rgba) {
  double sum = 0.0;
  for (size_t i = 0; i < rgba.size(); i += 4) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
  return rgba.empty() ? 0.0 : sum / (static_cast<double>(rgba.size()) / 4.0 * 3.0);
}

// Share of the pixels whose largest channel difference exceeds `by`.
double ShareDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int by) {
  size_t differing = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int largest = 0;
    for (size_t c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a[i + c] - b[i + c]));
    if (largest > by) ++differing;
  }
  return a.empty() ? 1.0 : static_cast<double>(differing) / (static_cast<double>(a.size()) / 4.0);
}

TEST_F(RecyclingSeekGL, AJumpShowsTheStageAsTheFramesLeadingThereShowIt) {
  manager_ = std::make_unique<Scenes>();
  manager_->music().toggle_pause();  // the silent clock holds what it is set to
  // 21 s: the fire has just been lit beside the monitor, in a variant no frame has drawn.
  const std::vector<uint8_t> jumped = FrameAt(21.0);
  // The second before it at 30 frames a second, then the moment again.
  for (int n = 600; n < 630; ++n) FrameAt(n / 30.0);
  const std::vector<uint8_t> approached = FrameAt(21.0);

  const double level = MeanLevel(approached);
  ASSERT_GT(level, 20.0) << "the stage is lit when approached";
  EXPECT_NEAR(MeanLevel(jumped), level, level * 0.1) << "the jump shows the lit stage too";
  // The young fire may differ with the steps it had (its own history); nothing else may.
  EXPECT_LT(ShareDiffering(jumped, approached, 48), 0.03);
}

}  // namespace
