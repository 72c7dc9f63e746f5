// The frame pipeline on a real context: scenes chosen by the ActiveScene tracks compose
// into the multisampled buffer in layer order, the picture lands letterboxed in the
// window, and the fourth layer is drawn once more on top as the overlay.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <filesystem>
#include <memory>
#include <string>

#include "effects/postproc.h"
#include "scenes.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/fbo/fbo.h"
#include "util/music/music.h"

namespace fs = std::filesystem;

namespace {

// Fills a rectangle (fractions of the size it was reshaped to) with one colour and counts
// its calls.
class CountingScene final : public Scene {
 public:
  CountingScene(float x0, float x1, float y0, float y1, GLfloat r, GLfloat g, GLfloat b)
      : _x0(x0), _x1(x1), _y0(y0), _y1(y1), _r(r), _g(g), _b(b) {}
  void Init() override {}
  void Reshape(int width, int height) override {
    ++reshapes;
    Reshape2D(width, height);
  }
  void Draw() override {
    ++draws;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    drawn_into = bound;
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(_x0 * _width), static_cast<GLint>(_y0 * _height),
              static_cast<GLsizei>((_x1 - _x0) * _width), static_cast<GLsizei>((_y1 - _y0) * _height));
    glClearColor(_r, _g, _b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  int draws = 0, reshapes = 0;
  GLint drawn_into = -1;

 private:
  float _x0, _x1, _y0, _y1;
  GLfloat _r, _g, _b;
};

void SetTrack(Music& music, const std::string& name, float value) {
  for (SyncTrackEntry& entry : music.sync_tracks) {
    if (entry.name != name) continue;
    ASSERT_NE(entry.track, nullptr) << name;
    entry.track->keys = {SyncKey{0, value, SyncHold}};
    return;
  }
  FAIL() << "track " << name << " was not opened";
}

class SceneManagerGL : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_ = &testsupport::GLTestContext::Get();
    // Production 8's loose run tree: the manager's font and effect shaders, the scenes'
    // models, drawings and fonts, the production's tracks.
    const fs::path run = fs::path(OXTRELLE_BINARY_DIR) / "run/8/data";
    ASSERT_TRUE(fs::exists(run / "sync_tracker/_ActiveScene1st.track"))
        << "the run tree is missing: build the default target first";
    fs::create_directory_symlink(run, dir_ / "data");

    ResetDataFileService();
    CreateSystemConfig(8, DataFileModeLoose);
    SetDataFileMode(DataFileModeLoose);
    SystemConfig& config = Config();
    config.musicFile.clear();  // the silent clock
    config.width = gl_->width();
    config.height = gl_->height();
    config.hdc = nullptr;  // no swap: the picture stays in the back buffer to be read
  }
  void TearDown() override { ResetDataFileService(); }

  testsupport::GLTestContext* gl_ = nullptr;
  testsupport::TempDir dir_{true};
  testsupport::ThrowOnFatal fatal_;
};

TEST_F(SceneManagerGL, LayersComposeInOrderAndTheFourthIsDrawnAgainOnTop) {
  auto manager = std::make_unique<Scenes>();
  ASSERT_EQ(manager->scenes().size(), 10u) << "production 8's set";

  // 640 x 480 at 21:9: a 640 x 274 picture from y 103.
  const Letterbox& box = manager->letterbox();
  ASSERT_EQ(box.render_width, 640);
  ASSERT_EQ(box.render_height, 274);
  ASSERT_EQ(box.viewport_y, 103);

  // Every scene is wired to the manager's shared objects and reshaped to the render size.
  for (const auto& scene : manager->scenes()) {
    EXPECT_EQ(scene->_music, &manager->music());
    EXPECT_EQ(scene->_fbo, &manager->common_fbo());
    EXPECT_EQ(scene->_model_cache, &manager->model_cache());
    EXPECT_NE(scene->_keyboard, nullptr);
    EXPECT_NE(scene->_frame_info, nullptr);
    EXPECT_FLOAT_EQ(scene->_aspect, 21.0f / 9.0f);
    EXPECT_EQ(scene->_width, 640);
    EXPECT_EQ(scene->_height, 274);
  }

  auto& scenes = manager->mutable_scenes();
  scenes.clear();
  // 0: red left half; 1: green right half; 2: a blue square in the middle.
  auto add = [&](float x0, float x1, float y0, float y1, GLfloat r, GLfloat g, GLfloat b) {
    auto scene = std::make_unique<CountingScene>(x0, x1, y0, y1, r, g, b);
    CountingScene* raw = scene.get();
    scenes.push_back(std::move(scene));
    return raw;
  };
  CountingScene* red = add(0.0f, 0.5f, 0.0f, 1.0f, 1, 0, 0);
  CountingScene* green = add(0.5f, 1.0f, 0.0f, 1.0f, 0, 1, 0);
  CountingScene* blue = add(0.4f, 0.6f, 0.3f, 0.7f, 0, 0, 1);

  Music& music = manager->music();
  // The production's choreography switches effects on; here the picture goes straight
  // through.
  for (const char* effect : Effects::PostProcNames()) SetTrack(music, std::string("pp") + effect, -1.0f);
  SetTrack(music, "ActiveScene1st", 1.0f);   // green first
  SetTrack(music, "ActiveScene2nd", 0.7f);   // red (truncated)
  SetTrack(music, "ActiveScene3rd", 1.0f);   // green again: drawn twice
  SetTrack(music, "ActiveScene4th", 2.0f);   // blue, and again as the overlay

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Whatever the window held before (white here) must not show: the frame clears the bars
  // and covers the picture's rectangle.
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  manager->Frame();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_EQ(red->draws, 1);
  EXPECT_EQ(green->draws, 2);
  EXPECT_EQ(blue->draws, 2) << "the fourth layer is drawn under and over post-processing";
  EXPECT_EQ(red->reshapes, red->draws);
  EXPECT_EQ(red->_width, 640);
  EXPECT_EQ(red->_height, 274);
  EXPECT_EQ(static_cast<GLuint>(red->drawn_into), manager->composition_fbo(0).framebuffer);
  EXPECT_EQ(manager->frame_count(), 1u);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  using testsupport::ReadPixel;
  const auto bar = ReadPixel(320, 50);
  EXPECT_EQ(bar[0] + bar[1] + bar[2], 0) << "the bar below the picture is black";
  const auto top_bar = ReadPixel(320, 430);
  EXPECT_EQ(top_bar[0] + top_bar[1] + top_bar[2], 0);
  const auto left = ReadPixel(100, 240);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[1], 30);
  const auto right = ReadPixel(540, 240);
  EXPECT_GT(right[1], 200);
  EXPECT_LT(right[0], 30);
  const auto middle = ReadPixel(320, 240);
  EXPECT_GT(middle[2], 200);
  EXPECT_LT(middle[0] + middle[1], 30);
  // The rows on either side of the picture's lower and upper edges (rows 103 to 376).
  for (const int y : {102, 377}) {
    const auto outside = ReadPixel(100, y);
    EXPECT_EQ(outside[0] + outside[1] + outside[2], 0) << "row " << y;
  }
  for (const int y : {103, 376}) {
    const auto inside = ReadPixel(100, y);
    EXPECT_GT(inside[0], 200) << "row " << y;
    EXPECT_LT(inside[1] + inside[2], 30) << "row " << y;
  }

  // With no fourth layer the overlay pass leaves the picture alone.
  SetTrack(music, "ActiveScene4th", -1.0f);
  manager->Frame();
  EXPECT_EQ(blue->draws, 2);
  const auto plain = ReadPixel(200, 240);
  EXPECT_GT(plain[0], 200);
  const auto between = ReadPixel(330, 240);
  EXPECT_GT(between[1], 200) << "green now where the blue square was";

  manager.reset();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneManagerGL, ReshapeKeepsBuffersAtTheLetterboxedSizeAndNeverZero) {
  auto manager = std::make_unique<Scenes>();
  manager->Reshape(1920, 1080);
  EXPECT_EQ(manager->composition_fbo(0).width, 1920);
  EXPECT_EQ(manager->composition_fbo(2).height, 822);
  EXPECT_EQ(manager->common_fbo().height, 822);
  // A sliver of a window: the render size is held at 1, the buffers keep their size.
  manager->Reshape(1, 900);
  EXPECT_EQ(manager->letterbox().render_height, 1);
  EXPECT_EQ(manager->composition_fbo(1).width, 1920);
  EXPECT_EQ(manager->composition_fbo(1).height, 822);
  manager.reset();
}

TEST_F(SceneManagerGL, LoadingLeavesTheClockAtZeroAndTheBuffersAtTheRenderSize) {
  // Loading runs the show's post-processing chains once, small and at their own rows.
  auto manager = std::make_unique<Scenes>();
  EXPECT_EQ(manager->music().get_seconds(), 0.0);
  const Letterbox box = ComputeLetterbox(gl_->width(), gl_->height(), 21.0f / 9.0f);
  EXPECT_EQ(manager->letterbox().render_width, box.render_width);
  EXPECT_EQ(manager->letterbox().render_height, box.render_height);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(manager->composition_fbo(i).width, box.render_width) << i;
    EXPECT_EQ(manager->composition_fbo(i).height, box.render_height) << i;
  }
  EXPECT_EQ(manager->common_fbo().width, box.render_width);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  manager.reset();
}

TEST_F(SceneManagerGL, StartGivesUpWaitingForBeatZeroOnAClockThatCannotGetThere) {
  // A silent clock a million beats before the song: beat 0 is weeks away.
  Config().timeOffset = -1.0e6f;
  Config().loadingFadeMs = 0;
  auto manager = std::make_unique<Scenes>();
  testing::internal::CaptureStdout();
  manager->Start();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: the music did not reach beat 0 within 5000 ms"), std::string::npos) << out;
  EXPECT_LT(manager->music().get_beat(), 0.0);
  manager.reset();
}

TEST_F(SceneManagerGL, ActiveEffectsTakeTheirParametersFromTracksAndReachTheWindow) {
  auto manager = std::make_unique<Scenes>();
  auto& scenes = manager->mutable_scenes();
  scenes.clear();
  scenes.push_back(std::make_unique<CountingScene>(0.0f, 1.0f, 0.0f, 1.0f, 1, 0, 0));  // all red
  Music& music = manager->music();
  for (const char* effect : Effects::PostProcNames()) SetTrack(music, std::string("pp") + effect, -1.0f);
  SetTrack(music, "ActiveScene1st", 0.0f);
  SetTrack(music, "ActiveScene4th", -1.0f);
  // Half way to black, read from the parameter's track.
  SetTrack(music, "ppFade", 0.0f);
  SetTrack(music, "ppFadeValue", -0.5f);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  manager->Frame();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  auto red = testsupport::ReadPixel(320, 240)[0];
  EXPECT_NEAR(red, 128, 3) << "one effect, straight onto the window";
  EXPECT_EQ(testsupport::ReadPixel(320, 50)[0], 0) << "bars stay black";

  // A second effect after it: the picture goes through buffer 2 and back. The
  // kaleidoscope only moves pixels, so a flat picture keeps its colour.
  SetTrack(music, "ppKaleidoscope", 1.0f);
  manager->Frame();
  red = testsupport::ReadPixel(320, 240)[0];
  EXPECT_NEAR(red, 128, 3) << "two effects";
  SetTrack(music, "ppFadeValue", -1.0f);
  manager->Frame();
  EXPECT_EQ(testsupport::ReadPixel(320, 240)[0], 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  manager.reset();
}

}  // namespace
