// Every production's pictures, section by section, judged from a walk through its scene
// manager at one frame a second of show (support/production_walk.h) at a small window:
// wherever the choreography selects a scene, the picture is lit
// and moves, and the shows that fade fade in from black and out to black without a
// stretch blown out to white. Each production plays once in real time from its pack in
// the end-to-end tests; production 3's whole-song dump checks the dump path itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/production_walk.h"
#include "support/scene_stretches.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChangedValues;
using testsupport::PixelsAbove;
using testsupport::ProductionWalk;
using testsupport::Rgb;
using testsupport::WalkProduction;

// Small windows: thin lines and glowing edges weigh more in a smaller picture, so each
// production is judged at the size its thresholds were set for.
constexpr int kWindowWidth = 320, kWindowHeight = 180;

fs::path RunTree(int production) { return fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(production); }

// Pixels with a channel above 24 in the columns [x0, x1) of the rows [y0, y1).
size_t LitPixels(const Rgb& rgb, int width, int x0, int x1, int y0, int y1) {
  size_t lit = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      lit += (p[0] > 24 || p[1] > 24 || p[2] > 24) ? 1 : 0;
    }
  return lit;
}

size_t LitPixels(const ProductionWalk& walk, const Rgb& rgb) {
  return LitPixels(rgb, walk.width, 0, walk.width, 0, walk.height);
}

// The pictures of a pair of moments, each checked to be there.
struct Pair {
  const Rgb* a = nullptr;
  const Rgb* b = nullptr;
  bool ok() const { return a && b && !a->empty() && a->size() == b->size(); }
};

Pair PairAt(const ProductionWalk& walk, double a, double b) {
  Pair p;
  const auto found_a = walk.at.find(a), found_b = walk.at.find(b);
  if (found_a != walk.at.end()) p.a = &found_a->second;
  if (found_b != walk.at.end()) p.b = &found_b->second;
  return p;
}

// ---- productions 0 and 10: the space productions ---------------------------------------

struct SpaceShow {
  int id;
  double bpm;
  // Stretches of ActiveScene1st: from, to (beats) and the scene index shown.
  std::vector<std::tuple<double, double, int>> stretches;
};

void SpaceShowEveryStretch(const SpaceShow& show) {
  std::vector<double> moments;
  for (const auto& [from, to, scene] : show.stretches)
    for (const double f : {0.3, 0.6}) moments.push_back((from + f * (to - from)) * 60.0 / show.bpm);
  const ProductionWalk walk = WalkProduction(show.id, 320, 240, moments);
  ASSERT_GT(walk.width, 0);
  const size_t pixels = static_cast<size_t>(walk.width) * walk.height;
  for (size_t i = 0; i < show.stretches.size(); ++i) {
    const auto& [from, to, scene] = show.stretches[i];
    SCOPED_TRACE("beats " + std::to_string(from) + "-" + std::to_string(to) + ", scene " + std::to_string(scene));
    const Pair p = PairAt(walk, moments[2 * i], moments[2 * i + 1]);
    ASSERT_TRUE(p.ok());
    EXPECT_GT(PixelsAbove(*p.a, 120), pixels / 200) << "not black at 0.3 of the stretch";
    EXPECT_GT(PixelsAbove(*p.b, 120), pixels / 200) << "not black at 0.6 of the stretch";
    EXPECT_GT(ChangedValues(*p.a, *p.b, 24), p.a->size() / 1000) << "the picture moves within the stretch";
  }
  testsupport::ExpectDarkEndsAndNoWhiteStretch(walk, 2.0);
}

TEST(ProductionWalks, ProductionZeroShowsEveryScene) {
  SpaceShowEveryStretch({0, 160.0,
                         {{0, 32, 1}, {32, 64, 2}, {64, 192, 3}, {192, 224, 2}, {224, 288, 3}, {288, 352, 4},
                          {352, 384, 3}, {384, 448, 1}}});
}

TEST(ProductionWalks, ProductionTenShowsEveryScene) { SpaceShowEveryStretch({10, 136.0, {{0, 128, 0}, {128, 384, 0}}}); }

// ---- productions 4, 5 and 6 --------------------------------------------------------------

class MvProductionWalk : public ::testing::TestWithParam<int> {};

// Every stretch in which the choreography selects a scene (production 6: a sub-scene of
// its one scene) shows a picture that is not black and that changes within a bar.
TEST_P(MvProductionWalk, ShowsEverySceneWhereTheChoreographySelectsIt) {
  const int production = GetParam();
  const int scenes = production == 6 ? 3 : 5;
  const double bar = production == 5 ? 16.0 : 4.0;
  const testsupport::ShowTracks show = testsupport::ReadShowTracks(RunTree(production), production, scenes, bar,
                                                                   production == 6 ? "subScene" : nullptr);
  const double seconds_per_beat = 60.0 / show.tempo;
  std::vector<double> moments;
  for (const testsupport::SceneStretch& s : show.stretches) {
    const double beat = s.from + 0.4 * (s.to - s.from);
    moments.push_back(beat * seconds_per_beat);
    moments.push_back(std::min(beat + bar, s.to - 0.5) * seconds_per_beat);
  }
  const ProductionWalk walk = WalkProduction(production, kWindowWidth, kWindowHeight, moments);
  ASSERT_GT(walk.width, 0);
  const size_t pixels = static_cast<size_t>(walk.width) * walk.height;
  std::map<int, int> checked;
  for (size_t i = 0; i < show.stretches.size(); ++i) {
    const testsupport::SceneStretch& s = show.stretches[i];
    SCOPED_TRACE("scene " + std::to_string(s.scene) + ", beats " + std::to_string(s.from) + "-" + std::to_string(s.to));
    const Pair p = PairAt(walk, moments[2 * i], moments[2 * i + 1]);
    ASSERT_TRUE(p.ok());
    EXPECT_GT(LitPixels(walk, *p.a), pixels / 200) << "black";
    EXPECT_NE(*p.a, *p.b) << "still within a bar";
    ++checked[s.scene];
  }
  for (int i = 0; i < scenes; ++i) EXPECT_GT(checked[i], 0) << "scene " << i;
  testsupport::ExpectDarkEndsAndNoWhiteStretch(walk, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Productions, MvProductionWalk, ::testing::Values(4, 5, 6));

// ---- production 7 ----------------------------------------------------------------------

// The train scene lit and moving, the moon picture filling the 21:9 frame, the credits
// changing.
TEST(ProductionWalks, RecyclingShowsEverySceneWhereTheChoreographySelectsIt) {
  constexpr int kScenes = 3;
  const testsupport::ShowTracks show = testsupport::ReadShowTracks(RunTree(7), 7, kScenes, 4.0);
  const double seconds_per_beat = 60.0 / show.tempo;
  std::vector<double> moments;
  for (const testsupport::SceneStretch& s : show.stretches) {
    const double beat = s.from + 0.4 * (s.to - s.from);
    moments.push_back(beat * seconds_per_beat);
    moments.push_back(std::min(beat + 4.0, s.to - 0.5) * seconds_per_beat);
  }
  const ProductionWalk walk = WalkProduction(7, 320, 137, moments);
  ASSERT_GT(walk.width, 0);
  const int w = walk.width, h = walk.height;
  std::map<int, int> checked;
  for (size_t i = 0; i < show.stretches.size(); ++i) {
    const testsupport::SceneStretch& s = show.stretches[i];
    SCOPED_TRACE("layer " + std::to_string(s.layer) + ", scene " + std::to_string(s.scene) + ", beats " +
                 std::to_string(s.from) + "-" + std::to_string(s.to));
    const Pair p = PairAt(walk, moments[2 * i], moments[2 * i + 1]);
    ASSERT_TRUE(p.ok());
    EXPECT_GT(LitPixels(walk, *p.a), static_cast<size_t>(w) * h / 20) << "lit";
    if (s.scene == 1) {
      // The picture is as wide as the frame: its night sky reaches both sides, where a
      // narrower picture would leave black bars.
      const int side = w / 6, middle = w * 2 / 3;
      EXPECT_GT(LitPixels(*p.a, w, 0, side, 0, h), static_cast<size_t>(side) * h / 2) << "left side";
      EXPECT_GT(LitPixels(*p.a, w, w - side, w, 0, h), static_cast<size_t>(side) * h / 2) << "right side";
      EXPECT_GT(LitPixels(*p.a, w, w / 2 - middle / 2, w / 2 + middle / 2, 0, h), static_cast<size_t>(middle) * h / 2);
    } else {
      EXPECT_NE(*p.a, *p.b) << "the picture changes within a bar";
    }
    ++checked[s.scene];
  }
  for (int i = 0; i < kScenes; ++i) EXPECT_GT(checked[i], 0) << "scene " << i << " is selected somewhere";
  testsupport::ExpectDarkEndsAndNoWhiteStretch(walk, 2.0);
}

// ---- production 8 ----------------------------------------------------------------------

// Every one of the ten scenes in the middle of each stretch that selects it: lit, and in
// the first layer moving over eight frames; the show fades in and out.
TEST(ProductionWalks, ZendriftShowsEverySceneLitAndMovingInItsStretch) {
  constexpr int kScenes = 10;
  const testsupport::ShowTracks show = testsupport::ReadShowTracks(RunTree(8), 8, kScenes, 1.0);
  const double beats_per_second = show.tempo / 60.0;
  std::vector<double> moments;
  for (const testsupport::SceneStretch& s : show.stretches) {
    const double frame = std::floor((s.from + s.to) / 2 / beats_per_second * 30.0);
    moments.push_back(frame / 30.0);
    moments.push_back((frame + 8) / 30.0);
  }
  const ProductionWalk walk = WalkProduction(8, 640, 274, moments);
  ASSERT_GT(walk.width, 0);
  const size_t pixels = static_cast<size_t>(walk.width) * walk.height;
  std::map<int, int> seen;
  for (size_t i = 0; i < show.stretches.size(); ++i) {
    const testsupport::SceneStretch& s = show.stretches[i];
    SCOPED_TRACE(testing::Message() << "scene " << s.scene << " at " << moments[2 * i] << " s");
    const Pair p = PairAt(walk, moments[2 * i], moments[2 * i + 1]);
    ASSERT_TRUE(p.ok());
    EXPECT_GT(PixelsAbove(*p.a, 120), pixels / 100) << "the picture is black";
    if (s.layer == 0) {
      double sum = 0;
      for (size_t v = 0; v < p.a->size(); ++v) sum += std::abs((*p.a)[v] - (*p.b)[v]);
      EXPECT_GT(sum / double(p.a->size()), 0.2) << "the picture does not move";
    }
    ++seen[s.scene];
  }
  for (int scene = 0; scene < kScenes; ++scene) EXPECT_GT(seen[scene], 0) << "scene " << scene << " is never shown";
  testsupport::ExpectDarkEndsAndNoWhiteStretch(walk, 2.0);
}

// ---- production 9 ----------------------------------------------------------------------

// Two moments a bar apart in each section: the caption over the blobs, the ships, the red
// volleys, the core, the formation, the greetings, the formation gathering again in the
// build-up, the blue answer under the second caption, and its last bars.
TEST(ProductionWalks, RollOutShowsEverySectionLitAndMoving) {
  constexpr double kBpm = 75.0;
  const double sections[] = {8, 32, 112, 176, 204, 236, 268, 296, 328};
  std::vector<double> moments;
  for (const double beat : sections) {
    moments.push_back(beat * 60.0 / kBpm);
    moments.push_back((beat + 4) * 60.0 / kBpm);
  }
  const ProductionWalk walk = WalkProduction(9, kWindowWidth, kWindowHeight, moments);
  ASSERT_GT(walk.width, 0);
  const size_t pixels = static_cast<size_t>(walk.width) * walk.height;
  for (size_t i = 0; i < std::size(sections); ++i) {
    SCOPED_TRACE("beat " + std::to_string(sections[i]));
    const Pair p = PairAt(walk, moments[2 * i], moments[2 * i + 1]);
    ASSERT_TRUE(p.ok());
    EXPECT_GT(PixelsAbove(*p.a, 120), pixels / 20) << "lit";
    EXPECT_LT(PixelsAbove(*p.a, 720), pixels / 3) << "not blown out to white";
    EXPECT_GT(ChangedValues(*p.a, *p.b, 24), p.a->size() / 200) << "the picture moves";
  }
  testsupport::ExpectDarkEndsAndNoWhiteStretch(walk, 2.0);
}

}  // namespace
