// The glowing blobs scene of production 9 in its run tree, drawn with the production's
// choreography: volleys in flight where the song has them and none before, the spheres
// back in the reflection after a frame drawn without it, the cube formation's stretch,
// the end of a run that asks for too many greetings cubes, and, through the scene
// manager, the picture a seek lands on.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "objects3d/model_cache.h"
#include "platform/window.h"
#include "scenes.h"
#include "scenes/glowblobs/glowblobs.h"
#include "scenes/scene_classes.h"
#include "util/music/track_table.h"
#include "run_tree_scene_fixture.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/fbo/fbo.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 480, kHeight = 270;

struct Difference {
  int changed = 0;  // pixels that differ noticeably
  int reddish = 0;  // ... and are red-dominant in the first picture
  int bluish = 0;   // ... blue-dominant
};

Difference Compare(const std::vector<uint8_t>& with, const std::vector<uint8_t>& without) {
  Difference d;
  for (size_t i = 0; i + 3 < with.size(); i += 4) {
    int delta = 0;
    for (int c = 0; c < 3; ++c) delta += std::abs(int(with[i + c]) - int(without[i + c]));
    if (delta < 40) continue;
    ++d.changed;
    const int r = with[i], g = with[i + 1], b = with[i + 2];
    if (r > g + 30 && r > b + 20) ++d.reddish;
    if (b > r + 30) ++d.bluish;
  }
  return d;
}

class GlowBlobsGL : public runtreetest::RunTreeSceneGL {
 protected:
  void SetUp() override {
    EnterRunTree(9);
    if (HasFatalFailure()) return;
    music = std::make_unique<Music>();
    OpenTrackTable(*music, "", CommonTracks());
    Load(CreateGlowBlobs(), kWidth, kHeight);
    blobs = dynamic_cast<GlowBlobs*>(scene.get());
    ASSERT_NE(blobs, nullptr);
    // The flames change with every frame drawn; without them two pictures of one beat
    // differ only by what the test changes.
    Hold("gblbRedEngines", 0.0f);
    Hold("gblbBlueEngine", 0.0f);
  }
  // The picture at the beat with the volleys as choreographed, against the same with no
  // shot in flight (a cut-off of 0).
  Difference ShotsAt(double beat) {
    Hold("gblbProjCutoff", 32.0f);
    const std::vector<uint8_t> with = DrawAt(beat);
    Hold("gblbProjCutoff", 0.0f);
    return Compare(with, DrawAt(beat));
  }

  GlowBlobs* blobs = nullptr;
};

TEST_F(GlowBlobsGL, RedVolleysFromBeat96AndTheBlueAnswerAreInThePicture) {
  const Difference before = ShotsAt(95.5);
  EXPECT_EQ(before.changed, 0) << "no shot before beat 96";
  // Beat 116: the choreography's camera sees that volley against the sky, not through the
  // spheres, whose colours would mix into the shots' own.
  const Difference red = ShotsAt(116.0);
  EXPECT_GT(red.changed, 60);
  EXPECT_GT(red.reddish, red.changed / 2) << "the red ships' shots";
  const Difference blue = ShotsAt(300.0);
  EXPECT_GT(blue.changed, 30);
  EXPECT_GT(blue.bluish, blue.changed / 2) << "the blue ship's shots";
}

TEST_F(GlowBlobsGL, SpheresReturnToTheReflectionAfterAPlainFrame) {
  // Beat 240 is drawn without the reflection, which hides the spheres; beat 60 has it.
  const std::vector<uint8_t> fresh = DrawAt(60.0);
  DrawAt(240.0);
  const std::shared_ptr<SceneNode>& spheres = blobs->Graph().GetNode("SphereNode");
  EXPECT_FALSE(spheres->visible);
  const std::vector<uint8_t> again = DrawAt(60.0);
  EXPECT_TRUE(spheres->visible);
  EXPECT_TRUE(spheres->enabled);
  EXPECT_EQ(Compare(again, fresh).changed, 0) << "the same picture as before the plain frame";
}

TEST_F(GlowBlobsGL, TheFormationStretchDrawsItsCubes) {
  // The formation stands from beat 192 to 224: at 208 its gaps are at their widest, at
  // 222 it has burst. (The acid line's second key, which its glowing cubes follow, is
  // silent there; the glow is the layout's, tested without a window.)
  for (const double beat : {208.0, 222.0}) {
    SCOPED_TRACE(beat);
    const std::vector<uint8_t> shown = DrawAt(beat);
    const std::vector<SyncKey> enabled = Hold("cubeEnabled", 0.0f);
    const std::vector<uint8_t> none = DrawAt(beat);
    Restore("cubeEnabled", enabled);
    EXPECT_GT(Compare(shown, none).changed, kWidth * kHeight / 50) << "the 512 cubes are in the picture";
  }
}

TEST_F(GlowBlobsGL, MoreGreetingsCubesThanAllowedEndTheRun) {
  // The greetings (224 to 256) with far more layers than the limit lets through.
  Hold("grtzGreetNum", 2.5f);
  Hold("grtzProtrusion", 1000.0f);
  const std::string message = testsupport::FatalMessage([this] { DrawAt(230.0); });
  EXPECT_EQ(message.rfind("Invalid number of greetz cubes: ", 0), 0u) << message;
  EXPECT_NE(message.find("\nactual_simul_greetz 5\n_greetz.size() 14\ngreetNumInt 2\n_simultaneous_greetz 5"),
            std::string::npos)
      << message;
}

// Production 9 through the scene manager, as the player holds it after loading: on a
// window, the song paused at the second a seek asks for.
class GlowBlobsSeekGL : public runtreetest::RunTreeSceneGL {
 protected:
  void SetUp() override {
    EnterRunTree(9);
    if (HasFatalFailure()) return;
    testsupport::GLTestContext& gl = testsupport::GLTestContext::Get();
    Config().width = gl.width();
    Config().height = gl.height();
    // A window to show on, as the player has: what loads from here on could draw into it.
    Config().hdc = platform::MainWindow();
    RedrawLoadingScreenAfterEachLoad();
    manager = std::make_unique<Scenes>();
    manager->music().start();
    manager->music().toggle_pause();
  }
  void TearDown() override {
    manager.reset();
    RunTreeSceneGL::TearDown();
  }
  // The composed picture of the frame at the second, before post-processing, as RGBA rows
  // from the bottom.
  std::vector<uint8_t> FrameAt(double seconds) {
    manager->music().set_seconds(seconds);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    manager->Frame();
    FBO& composition = manager->composition_fbo(0);
    const int w = composition.width, h = composition.height;
    FBO resolved(w, h, 1, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, composition.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved.framebuffer);
    std::vector<uint8_t> pixels = testsupport::ReadPixels(0, 0, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    height = h;
    return pixels;
  }
  // Mean of red, green and blue over the rows from `from` (a fraction of the height,
  // counted from the top) to the top.
  double MeanFromTop(const std::vector<uint8_t>& rgba, double from) const {
    const size_t row = rgba.size() / static_cast<size_t>(height);
    const size_t first = static_cast<size_t>((1.0 - from) * height) * row;
    double sum = 0.0;
    for (size_t i = first; i + 3 < rgba.size(); i += 4) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
    return sum / (3.0 * static_cast<double>((rgba.size() - first) / 4));
  }

  std::unique_ptr<Scenes> manager;
  int height = 1;
};

TEST_F(GlowBlobsSeekGL, ASeekLandsOnThePictureTheShowHasThere) {
  // 132 s is the first second of the core (the sky above the floor), 180 s that of the
  // greetings: each is the first frame that needs shaders of its own. The same second
  // drawn once more is the show's picture there; the flames' history is all that may
  // differ.
  struct Moment {
    double seconds;
    double from_top;  // the part of the picture compared: the sky, or all of it
  };
  for (const Moment m : {Moment{132.0, 0.2}, Moment{180.0, 1.0}}) {
    SCOPED_TRACE(m.seconds);
    const double landed = MeanFromTop(FrameAt(m.seconds), m.from_top);
    const double again = MeanFromTop(FrameAt(m.seconds), m.from_top);
    EXPECT_GT(again, 15.0) << "the show's picture is lit there";
    EXPECT_NEAR(landed, again, 2.0);
  }
}

}  // namespace
