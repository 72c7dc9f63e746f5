// The choreography of productions 3, 4 and 5 played against their scenes, from each run
// tree's loose files: wherever an ActiveScene track selects a scene, that scene draws a
// picture that is not black and that changes as the music goes on.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mv_scene_fixture.h"
#include "scenes.h"
#include "scenes/scene_classes.h"
#include "util/fbo/fbo.h"
#include "support/scene_stretches.h"
#include "util/gl_state.h"

namespace {

namespace fs = std::filesystem;

using Factory = std::unique_ptr<Scene> (*)();

// Lists the scenes of a production by position, and the stretches found below name a scene by its
// index in this list. Any production other than 3 or 4 gets the last set.
std::vector<std::pair<const char*, Factory>> SceneSet(int production) {
  switch (production) {
    case 3:
      return {{"PzGlowShapes", CreatePzGlowShapes}, {"PzBoxes", CreatePzBoxes}, {"NerithText", CreateNerithText}};
    case 4:
      return {{"PzGlowShapes", CreatePzGlowShapes}, {"PzBoxes", CreatePzBoxes}, {"NerithText", CreateNerithText},
              {"HypnoTunnel", CreateHypnoTunnel},   {"PzBalls", CreatePzBalls}};
    default:
      return {{"Murrow22", CreateMurrow22},         {"PzGlowShapes", CreatePzGlowShapes}, {"PzBoxes", CreatePzBoxes},
              {"Oscilloscope", CreateOscilloscope}, {"Modulators", CreateModulators}};
  }
}

// 640 x 274 is close to the 21:9 aspect that each scene is given below.
constexpr int kW = 640, kH = 274;

class MvChoreographyGL : public ::testing::TestWithParam<int> {
 protected:
  // Loose mode reads files from the data directory that the test links in.
  void SetUp() override {
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    gl_ = &testsupport::GLTestContext::Get();
  }
  // Any GL error left behind by a scene's drawing fails the test.
  void TearDown() override {
    glUseProgram(0);
    glBindVertexArray(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ResetDataFileService();
  }

  // Draws the scene alone at the beat into the cleared window; returns the pixels.
  std::vector<uint8_t> DrawAt(Music& music, Scene& scene, double beat) {
    // Beats count from music.offset. With tempo 120 and offset 2, beat 10 becomes (10 - 2) * 60 /
    // 120 = 4 seconds.
    music.set_seconds((beat - music.offset) * 60.0 / music.tempo);
    // Clearing to black makes every lit pixel the scene's own.
    gl_->Reset(0, 0, 0, 0);
    ResetGLState();
    scene.Reshape(kW, kH);
    scene.Draw();
    glFinish();
    return testsupport::ReadPixels(0, 0, kW, kH);
  }

  testsupport::GLTestContext* gl_ = nullptr;
  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
};

// A pixel counts as lit when any channel is above 24 of 255, so near-black does not count.
int Lit(const std::vector<uint8_t>& px) {
  int lit = 0;
  for (size_t i = 0; i < px.size(); i += 4) lit += (px[i] > 24 || px[i + 1] > 24 || px[i + 2] > 24) ? 1 : 0;
  return lit;
}

TEST_P(MvChoreographyGL, EverySelectedSceneShowsAMovingPicture) {
  const int production = GetParam();
  const fs::path run_tree = fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(production);
  ASSERT_TRUE(fs::exists(run_tree / "data")) << run_tree << ": build the default target first";
  render3d::LinkTree(run_tree / "data", "data");
  CreateSystemConfig(production, DataFileModeLoose);
  Music music;
  OpenTrackTable(music, "", mvtest::SharedCameraTracks());
  // Only the first layer starts on scene 0. The other layers start at -1, below any index in the
  // list.
  music.open_sync_track("ActiveScene1st", 0, true);
  for (const char* layer : {"ActiveScene2nd", "ActiveScene3rd", "ActiveScene4th"}) music.open_sync_track(layer, -1, true);

  KeyboardState keys{};
  FrameInfo frame{};
  // One framebuffer is shared by all the scenes.
  FBO common(kW, kH, 1, 0);
  const auto set = SceneSet(production);
  std::vector<std::unique_ptr<Scene>> scenes;
  for (const auto& [label, create] : set) {
    scenes.push_back(create());
    Scene& s = *scenes.back();
    s._music = &music, s._fbo = &common, s._keyboard = &keys, s._frame_info = &frame;
    s._aspect = 21.0f / 9.0f;
    // GL state is reset before each Init, so one scene's leftovers cannot change the next scene.
    ResetGLState();
    s.Init();
    s.Reshape(kW, kH);
  }

  // Stretches in which a layer selects a scene, found on a grid of one bar.
  const double bar = production == 5 ? 16.0 : 4.0;
  const std::vector<testsupport::SceneStretch> stretches =
      testsupport::FindSceneStretches(music, static_cast<int>(set.size()), bar);
  std::map<int, int> selected;
  for (const testsupport::SceneStretch& s : stretches) ++selected[s.scene];
  // Each scene in the set must be selected at least once on the grid.
  for (size_t i = 0; i < set.size(); ++i) EXPECT_GT(selected[static_cast<int>(i)], 0) << set[i].first << " is never selected";

  for (const testsupport::SceneStretch& s : stretches) {
    Scene& scene = *scenes[static_cast<size_t>(s.scene)];
    const char* label = set[static_cast<size_t>(s.scene)].first;
    for (double f : {0.3, 0.6}) {
      // Sampling at 0.3 and 0.6 keeps away from the cuts. A stretch from 32 to 48 gives beats 36.8
      // and 41.6.
      const double beat = s.from + f * (s.to - s.from);
      const double later = beat + bar;
      const auto a = DrawAt(music, scene, beat);
      const auto b = DrawAt(music, scene, later);
      // At least 1/200 of the picture must be lit: 640 * 274 / 200 = 876 pixels.
      EXPECT_GT(Lit(a), kW * kH / 200) << label << " black at beat " << beat;
      EXPECT_NE(a, b) << label << " still between beats " << beat << " and " << later;
    }
  }
  // The scenes are destroyed while the music and framebuffer they point to still exist.
  scenes.clear();
}

INSTANTIATE_TEST_SUITE_P(Productions, MvChoreographyGL, ::testing::Values(3, 4, 5));

}  // namespace
