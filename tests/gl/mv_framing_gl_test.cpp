// Framing of the grids in productions 3, 4 and 5: wherever the choreography shows a box
// grid or the ball grid, the shared camera keeps the whole grid inside the letterboxed
// picture and its middle near the picture's middle. The grids grow from the origin
// toward positive x and y, so a camera that does not follow them pushes them off-centre
// and past the edges of the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "scenes/pzballs/pzballs.h"
#include "scenes/pzboxes/box_grid.h"
#include "support/gl_context.h"
#include "support/scene_stretches.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/camera/camera.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr float kAspect = 21.0f / 9.0f;

enum class Grid { None, Boxes, Murrow, Balls };

std::vector<Grid> GridsOf(int production) {
  switch (production) {
    case 3:
      return {Grid::None, Grid::Boxes, Grid::None};
    case 4:
      return {Grid::None, Grid::Boxes, Grid::None, Grid::None, Grid::Balls};
    default:
      return {Grid::Murrow, Grid::None, Grid::Boxes, Grid::None, Grid::None};
  }
}

// Every corner of every box, or the extreme points of every ball, in world space.
std::vector<glm::vec3> GridPoints(Grid grid, const BoxGridScene* boxes, const PzBalls* balls) {
  std::vector<glm::vec3> points;
  if (grid == Grid::Balls) {
    BallInstances instances;
    LayoutBalls(balls->ReadParams(), instances);
    for (const glm::mat4& m : instances.matrices) {
      for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) points.push_back(glm::vec3(m[3]) + sign * glm::vec3(m[axis]));
      }
    }
    return points;
  }
  for (const GridBox& box : LayoutBoxGrid(boxes->ReadParams())) {
    for (int corner = 0; corner < 8; ++corner) {
      const glm::vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
      points.push_back(box.offset + 0.5f * sign * box.size);
    }
  }
  return points;
}

class MvFramingGL : public ::testing::TestWithParam<int> {};

TEST_P(MvFramingGL, TheCameraKeepsEveryGridWholeAndNearTheMiddleOfThePicture) {
  const int production = GetParam();
  const fs::path pack = fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(production) / "data.zdr";
  ASSERT_TRUE(fs::exists(pack)) << pack << ": build the default target first";
  // The ball scene's scene graph needs a GL context even before it draws.
  testsupport::GLTestContext::Get();
  testsupport::TempDir dir(true);
  testsupport::ReadPackAlone(pack, dir, production);
  Music music;
  for (const char* name : {"cameraEyeX", "cameraEyeY", "cameraEyeZ"}) music.open_sync_track(name, 15, true);
  for (const char* name : {"cameraDstX", "cameraDstY", "cameraDstZ", "cameraUpX", "cameraUpZ", "cameraRoll",
                           "cameraShake", "cameraFocusEnable", "cameraFocusFalloff", "cameraFocusRange",
                           "cameraFocusPoint", "cameraFocusDebug", "cameraFocusScale", "cameraFocusSamples"}) {
    music.open_sync_track(name, 0, true);
  }
  music.open_sync_track("cameraUpY", 1, true);
  music.open_sync_track("cameraFoV", 45, true);
  music.open_sync_track("ActiveScene1st", 0, true);
  for (const char* layer : {"ActiveScene2nd", "ActiveScene3rd", "ActiveScene4th"}) music.open_sync_track(layer, -1, true);
  // The pack holds the tracks of this production's own scenes only.
  const std::vector<Grid> grids = GridsOf(production);
  const auto shows = [&grids](Grid g) { return std::find(grids.begin(), grids.end(), g) != grids.end(); };
  if (shows(Grid::Boxes)) OpenTrackTable(music, "pzbx", BoxGridTrackSuffixes());
  if (shows(Grid::Murrow)) OpenTrackTable(music, "mfx1", BoxGridTrackSuffixes());
  if (shows(Grid::Balls)) OpenTrackTable(music, "pzbl", BallTrackSuffixes());

  PzBoxes boxes;
  Murrow22 murrow;
  boxes._music = murrow._music = &music;
  // The ball scene's scene graph reads renderer files that only production 4's pack holds.
  std::unique_ptr<PzBalls> balls;
  if (shows(Grid::Balls)) {
    balls = std::make_unique<PzBalls>();
    balls->_music = &music;
  }

  const double bar = production == 5 ? 16.0 : 4.0;
  int checked = 0;
  for (const testsupport::SceneStretch& s :
       testsupport::FindSceneStretches(music, static_cast<int>(grids.size()), bar)) {
    const Grid grid = grids[static_cast<size_t>(s.scene)];
    if (grid == Grid::None) continue;
    // The last beat of a stretch belongs to the cut into the next one.
    for (double beat = s.from; beat < s.to - 1.0; beat += bar / 2) {
      music.set_seconds(beat * 60.0 / music.tempo);
      Camera camera;
      camera.Update(nullptr, nullptr, 15.0f, &music);
      const glm::mat4 clip_from_world = CameraProjection(camera.yfov, kAspect, 0.1f, 1000.0f) * camera.view;
      const BoxGridScene* box_scene = grid == Grid::Murrow ? static_cast<const BoxGridScene*>(&murrow) : &boxes;
      glm::vec2 low(1e9f), high(-1e9f);
      for (const glm::vec3& p : GridPoints(grid, box_scene, balls.get())) {
        const glm::vec4 clip = clip_from_world * glm::vec4(p, 1.0f);
        ASSERT_GT(clip.w, 0.0f) << "scene " << s.scene << " reaches behind the camera at beat " << beat;
        low = glm::min(low, glm::vec2(clip) / clip.w);
        high = glm::max(high, glm::vec2(clip) / clip.w);
      }
      const glm::vec2 middle = 0.5f * (low + high);
      EXPECT_LE(std::max({-low.x, -low.y, high.x, high.y}), 1.0f)
          << "scene " << s.scene << " leaves the picture at beat " << beat;
      EXPECT_LE(std::max(std::abs(middle.x), std::abs(middle.y)), 0.4f)
          << "scene " << s.scene << " off-centre at beat " << beat;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  ResetDataFileService();
}

INSTANTIATE_TEST_SUITE_P(Productions, MvFramingGL, ::testing::Values(3, 4, 5));

}  // namespace
