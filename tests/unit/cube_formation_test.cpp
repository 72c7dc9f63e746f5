// The cube formation and the greetings cubes as both cube scenes lay them out: gaps,
// bursts and spin of the formation at a table of track values, its glowing cubes beat
// by beat, the greetings blocks (current, next, further back, bursting), the limits on
// counts and the line that reports a new count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "scenes/cube_formation/cube_formation.h"
#include "support/test_support.h"
#include "util/log.h"

using namespace CubeFormation;

namespace {

glm::vec3 Position(const glm::mat4& m) { return glm::vec3(m[3]); }
glm::mat3 Turn(const glm::mat4& m) { return glm::mat3(m); }
int Index(int nx, int ny, int nz) { return 64 * nx + 8 * ny + nz; }

bool AllFinite(const CubeInstances& c) {
  for (const glm::mat4& m : c.matrices)
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (!std::isfinite(m[i][j])) return false;
  return true;
}

TEST(CubeFormationTest, FormationPlacesGapsBurstsAndSpinsAtATableOfTrackValues) {
  struct Case {
    const char* what;
    FormationParams p;
    int cube;
    glm::vec3 expected;
    bool spins;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      // Default tracks: every cube at the centre, without a direction: no offset, no spin.
      {"defaults", {}, Index(3, 5, 7), {0, 0, 0}, false},
      {"defaults, burst", {0, {0, 0, 0}, 1, 1, 0}, Index(0, 0, 0), {0, 0, 0}, false},
      // Spacing 8 spans -28 to 28 on each axis.
      {"spacing 8, first", {8, {0, 0, 0}, 0, 0, 0}, Index(0, 0, 0), {-28, -28, -28}, false},
      {"spacing 8, last", {8, {0, 0, 0}, 0, 0, 0}, Index(7, 7, 7), {28, 28, 28}, false},
      // A half-gap of 1 moves each half 2 out: the halves part by 4.
      {"x gap, lower half", {2, {1, 0, 0}, 0, 0, 0}, Index(3, 0, 0), {-3, -7, -7}, false},
      {"x gap, upper half", {2, {1, 0, 0}, 0, 0, 0}, Index(4, 0, 0), {3, -7, -7}, false},
      {"z gap, upper half", {2, {0, 0, 0.5f}, 0, 0, 0}, Index(0, 0, 4), {-7, -7, 2}, false},
      // Halfway to a burst of radius 10 (casing 1), spinning.
      {"half burst", {2, {0, 0, 0}, 1, 0.5f, 0}, Index(7, 7, 7),
       0.5f * glm::vec3(7) + 0.5f * 10.0f * glm::normalize(glm::vec3(1)), true},
      // A NaN spacing leaves no direction either.
      {"NaN spacing", {nan, {0, 0, 0}, 1, 1, 0}, Index(1, 1, 1), {nan, nan, nan}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CubeInstances out;
    LayoutFormation(c.p, 0.0, 1.0f, out);
    ASSERT_EQ(out.matrices.size(), 512u);
    ASSERT_EQ(out.emission.size(), 512u);
    EXPECT_TRUE(out.base_colors.empty());
    const glm::mat4& m = out.matrices[static_cast<size_t>(c.cube)];
    if (std::isnan(c.p.spacing)) {
      // Position follows the NaN track; the rotation stays clean.
      EXPECT_EQ(Turn(m), glm::mat3(1.0f));
      continue;
    }
    EXPECT_TRUE(AllFinite(out));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Position(m)[i], c.expected[i], 1e-4f) << i;
    if (c.spins) {
      EXPECT_NE(Turn(m), glm::mat3(1.0f));
    } else {
      EXPECT_EQ(Turn(m), glm::mat3(1.0f));
    }
  }
}

TEST(CubeFormationTest, FullBurstPutsEveryCubeOnTheCasingAndTurnsItAboutItsOwnDirection) {
  CubeInstances out;
  LayoutFormation({2, {0.5f, 0.25f, 0}, 0.7f, 1, 0}, 0.0, 1.0f, out);
  for (size_t k = 0; k < out.matrices.size(); ++k) {
    const glm::vec3 p = Position(out.matrices[k]);
    EXPECT_NEAR(glm::length(p), 7.0f, 1e-4f) << k;
    // The axis of the spin is the direction from the centre: it stays where it is.
    const glm::vec3 dir = glm::normalize(p);
    const glm::vec3 turned = Turn(out.matrices[k]) * dir;
    EXPECT_NEAR(glm::distance(turned, dir), 0.0f, 1e-4f) << k;
  }
  // Cubes spin by different amounts.
  EXPECT_NE(Turn(out.matrices[1]) * glm::vec3(1, 0, 0), Turn(out.matrices[2]) * glm::vec3(1, 0, 0));
}

TEST(CubeFormationTest, EveryFifteenthCubeGlowsAndTheSetMovesThreeDownEachBeat) {
  struct Case {
    double beat;
    std::set<int> some_glowing;
    std::set<int> some_dark;
  };
  const Case cases[] = {
      {0.0, {0, 15, 30, 510}, {1, 12, 27}},
      {0.9, {0, 15, 30}, {12, 27}},
      {1.0, {12, 27, 42, 507}, {0, 15}},
      {2.0, {9, 24}, {0, 12}},
      {-0.5, {0, 15}, {12}},  // toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beat);
    CubeInstances out;
    LayoutFormation({2, {0, 0, 0}, 0, 0, 2.0f}, c.beat, 0.25f, out);
    int glowing = 0;
    for (size_t k = 0; k < out.emission.size(); ++k) {
      const glm::vec3 e = out.emission[k];
      ASSERT_TRUE(e == glm::vec3(0.0f) || e == glm::vec3(0.5f)) << k;  // glow x music value
      glowing += e.x > 0 ? 1 : 0;
    }
    EXPECT_GE(glowing, 34);
    EXPECT_LE(glowing, 35);
    for (int k : c.some_glowing) EXPECT_EQ(out.emission[static_cast<size_t>(k)], glm::vec3(0.5f)) << k;
    for (int k : c.some_dark) EXPECT_EQ(out.emission[static_cast<size_t>(k)], glm::vec3(0.0f)) << k;
  }
  // One index a beat for the spiral.
  EXPECT_TRUE(GlowsInBeat(14, 1.0, 1));
  EXPECT_FALSE(GlowsInBeat(12, 1.0, 1));
  // A clock that is not a number counts as beat 0.
  EXPECT_TRUE(GlowsInBeat(15, std::numeric_limits<double>::quiet_NaN(), 3));
  EXPECT_FALSE(GlowsInBeat(12, std::numeric_limits<double>::quiet_NaN(), 3));
}

TEST(CubeFormationTest, FormationCubesSpinByTheirOwnAngleAboutTheirDirection) {
  // u x 0.17453292 x (45.1 sin(k) + 1) radians, sin of the index in radians; worked out
  // apart from the code. The sign says which way round: seen from the tip of the
  // direction, anticlockwise.
  struct Case {
    int k;
    float u, angle;
  };
  const Case cases[] = {{1, 0.25f, 1.699529f},  {2, 0.25f, 1.833002f}, {100, 0.25f, -0.952823f},
                        {511, 0.25f, 1.778833f}, {1, 1.0f, 6.798117f},  {100, 1.0f, -3.811291f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cube " << c.k << " burst " << c.u);
    CubeInstances out;
    LayoutFormation({2, {0.5f, 0.25f, 0}, 0.7f, c.u, 0}, 0.0, 1.0f, out);
    const glm::mat4& m = out.matrices[static_cast<size_t>(c.k)];
    const glm::vec3 dir = glm::normalize(Position(m));
    const glm::vec3 across = glm::normalize(glm::cross(dir, glm::vec3(0.3f, 1.0f, 0.1f)));
    const glm::vec3 turned = Turn(m) * across;
    EXPECT_NEAR(glm::dot(across, turned), std::cos(c.angle), 1e-4f);
    EXPECT_NEAR(glm::dot(glm::cross(across, turned), dir), std::sin(c.angle), 1e-4f);
  }
}

TEST(CubeFormationTest, GreetingsPlanCountsWithoutOverflow) {
  struct Case {
    const char* what;
    float greet_num, protrusion;
    int width;
    int32_t first, start, count, layers;
    int64_t cubes;
  };
  const float big = 1e30f, nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"2.5 of 14", 2.5f, 1, 40, 2, 2, 5, 1, 9 * 42 * 5},
      {"12 of 14: the last two", 12, 1, 40, 12, 12, 2, 1, 9 * 42 * 2},
      {"14 of 14: none", 14, 1, 40, 14, 14, 0, 1, 0},
      {"15: none", 15, 1, 40, 15, 15, 0, 1, 0},
      {"-0.5 truncates to 0", -0.5f, 1, 40, 0, 0, 5, 1, 9 * 42 * 5},
      {"-3: only those that exist", -3, 1, 40, -3, 0, 2, 1, 9 * 42 * 2},
      {"protrusion 0.49: no layers", 0, 0.49f, 40, 0, 0, 5, 0, 0},
      {"protrusion 1.5: two layers", 0, 1.5f, 40, 0, 0, 5, 2, 2 * 9 * 42 * 5},
      {"protrusion -7", 0, -7, 40, 0, 0, 5, 0, 0},
      {"100 layers", 0, 100, 40, 0, 0, 5, 100, 100 * 1890},
      {"huge protrusion", 0, big, 40, 0, 0, 5, INT32_MAX, int64_t{INT32_MAX} * 1890},
      {"huge protrusion, huge block", 0, big, INT32_MAX, 0, 0, 5, INT32_MAX, INT64_MAX},
      {"huge number", big, 1, 40, INT32_MAX, INT32_MAX, 0, 1, 0},
      {"huge negative number", -big, 1, 40, INT32_MIN, 0, 0, 1, 0},
      {"NaN number", nan, 1, 40, 0, 0, 5, 1, 1890},
      {"NaN protrusion", 0, nan, 40, 0, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GreetingsPlan plan = PlanGreetings(c.greet_num, c.protrusion, 14, c.width, 7);
    EXPECT_EQ(plan.first, c.first);
    EXPECT_EQ(plan.start, c.start);
    EXPECT_EQ(plan.count, c.count);
    EXPECT_EQ(plan.layers, c.layers);
    EXPECT_EQ(plan.cubes, c.cubes);
    EXPECT_FALSE(plan.capped);
  }
}

TEST(CubeFormationTest, DroppingLayersKeepsTheCubesWithinTheLimit) {
  struct Case {
    const char* what;
    float protrusion;
    int width;
    int64_t max_cubes;
    int32_t layers;
    bool capped;
  };
  const Case cases[] = {
      {"within", 52, 40, 100000, 52, false},
      {"one layer over", 53, 40, 100000, 52, true},
      {"huge protrusion", 1e30f, 40, 100000, 52, true},
      {"a single layer is too many", 1, 3000, 100000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GreetingsPlan plan = DropLayersOver(PlanGreetings(0, c.protrusion, 14, c.width, 7), c.max_cubes);
    EXPECT_EQ(plan.layers, c.layers);
    EXPECT_EQ(plan.cubes, plan.cubes_per_layer * c.layers);
    EXPECT_LE(plan.cubes, c.max_cubes);
    EXPECT_EQ(plan.capped, c.capped);
  }
}

// Three short greetings: "LI" (width 6 + 1 + 6 = 13), "I" (6) and "LL" (13).
class GreetingsLayoutTest : public ::testing::Test {
 protected:
  Greetings greetings{{"LI", "I", "LL"}, {100000, OverLimit::kEndRun}};
  GreetingsParams params;
  void SetUp() override {
    params.spacing = 2;
    params.z_offset = 1;
    params.greet_num = 0.25f;
    params.protrusion = 1;
    params.greet_spacing = 50;
    params.explode_centre = {0.5f, 0.5f};
    params.glow = 3;
  }
  // The cube of greeting slot `slot` (0 = first laid out) at row r, column j, layer 0.
  size_t At(int slot, int r, int j, int layers = 1) const {
    const int w = greetings.MaxWidth() + 2;
    return static_cast<size_t>(((slot * 9 + (r + 1)) * w + (j + 1)) * layers);
  }
};

TEST_F(GreetingsLayoutTest, BlocksStandOneBehindTheOtherWithTheCurrentWhiteAndTheNextFadingIn) {
  ASSERT_EQ(greetings.MaxWidth(), 13);
  ASSERT_EQ(greetings.MaxHeight(), 7);
  CubeInstances out;
  const GreetingsPlan plan = greetings.Layout(params, true, out);
  EXPECT_EQ(plan.count, 3);
  ASSERT_EQ(out.matrices.size(), size_t(3 * 9 * 15));
  ASSERT_EQ(out.emission.size(), out.matrices.size());
  ASSERT_EQ(out.base_colors.size(), out.matrices.size());

  // "LI": the L's upright is the two leftmost columns (x grows to the right: not
  // mirrored), its foot the bottom row; the letters stand z_offset forward.
  const glm::vec3 upright = Position(out.matrices[At(0, 6, 0)]);
  EXPECT_NEAR(upright.x, 0 * 2 - 13.0f, 1e-5f);
  EXPECT_NEAR(upright.y, 6 * 2 - 7.0f, 1e-5f);
  EXPECT_NEAR(upright.z, -1.0f, 1e-5f);
  EXPECT_EQ(out.base_colors[At(0, 6, 0)], glm::vec4(1.0f));
  EXPECT_EQ(out.emission[At(0, 6, 0)], glm::vec3(3.0f));
  // Right of the upright in the top row is dark: border level, material colour off.
  EXPECT_NEAR(Position(out.matrices[At(0, 6, 3)]).z, 0.0f, 1e-5f);
  EXPECT_EQ(out.base_colors[At(0, 6, 3)], glm::vec4(0.0f));
  EXPECT_EQ(out.emission[At(0, 6, 3)], glm::vec3(0.0f));
  // Border cubes around the block.
  EXPECT_EQ(out.emission[At(0, -1, -1)], glm::vec3(0.0f));
  EXPECT_NEAR(Position(out.matrices[At(0, -1, -1)]).x, -2 - 13.0f, 1e-5f);
  EXPECT_NEAR(Position(out.matrices[At(0, 7, 13)]).y, 7 * 2 - 7.0f, 1e-5f);

  // "I" is centred: (13 - 6) / 2 = 3 columns in; its top bar lit, glowing with the
  // fraction of the greeting number, not white.
  EXPECT_EQ(out.emission[At(1, 6, 2)], glm::vec3(0.0f));
  EXPECT_EQ(out.emission[At(1, 6, 3)], glm::vec3(0.25f));
  EXPECT_EQ(out.base_colors[At(1, 6, 3)], glm::vec4(0.0f));
  EXPECT_NEAR(Position(out.matrices[At(1, 6, 3)]).z, -50 - 1.0f, 1e-5f);
  // Further back: the third block, unlit.
  EXPECT_EQ(out.emission[At(2, 6, 0)], glm::vec3(0.0f));
  EXPECT_NEAR(Position(out.matrices[At(2, 3, 5)]).z, -100.0f, 1e-5f);

  // Stepping on to the next greeting: "I" current, the first gone.
  params.greet_num = 1.0f;
  greetings.Layout(params, true, out);
  ASSERT_EQ(out.matrices.size(), size_t(2 * 9 * 15));
  EXPECT_EQ(out.base_colors[At(0, 6, 3)], glm::vec4(1.0f));
  EXPECT_NEAR(Position(out.matrices[At(0, 6, 3)]).z, -51.0f, 1e-5f);
  // Without base colours every cube keeps the material's colour.
  greetings.Layout(params, false, out);
  EXPECT_TRUE(out.base_colors.empty());
  EXPECT_EQ(out.emission.size(), out.matrices.size());
}

TEST_F(GreetingsLayoutTest, LayersStackInDepthBehindEachCube) {
  params.protrusion = 3;
  CubeInstances out;
  greetings.Layout(params, true, out);
  ASSERT_EQ(out.matrices.size(), size_t(3 * 9 * 15 * 3));
  const size_t first = At(0, 2, 5, 3);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(Position(out.matrices[first + a]).z, a * 2.0f, 1e-5f) << a;
}

TEST_F(GreetingsLayoutTest, BurstMovesOnlyTheFirstGreetingAndNothingBecomesNaN) {
  CubeInstances still, burst;
  greetings.Layout(params, true, still);
  params.explode_main = 10;
  params.explode_casing = 4;
  // The centre on a border cube's own spot: that cube has no direction and stays.
  params.explode_centre = {-13 - 2.0f, -7 - 2.0f};
  greetings.Layout(params, true, burst);
  ASSERT_EQ(still.matrices.size(), burst.matrices.size());
  EXPECT_TRUE(AllFinite(burst));
  EXPECT_EQ(burst.matrices[At(0, -1, -1)], still.matrices[At(0, -1, -1)]);
  // A letter cube moves 10 away from the centre, a border cube 4.
  const glm::vec3 centre(params.explode_centre, 0.0f);
  const glm::vec3 letter_before = Position(still.matrices[At(0, 6, 0)]);
  const glm::vec3 letter_after = Position(burst.matrices[At(0, 6, 0)]);
  EXPECT_NEAR(glm::distance(letter_after, centre) - glm::distance(letter_before, centre), 10.0f, 1e-3f);
  const glm::vec3 border_before = Position(still.matrices[At(0, 7, 13)]);
  const glm::vec3 border_after = Position(burst.matrices[At(0, 7, 13)]);
  EXPECT_NEAR(glm::distance(border_after, centre) - glm::distance(border_before, centre), 4.0f, 1e-3f);
  // The blocks behind do not move.
  for (size_t e = At(1, -1, -1); e < still.matrices.size(); ++e) ASSERT_EQ(burst.matrices[e], still.matrices[e]) << e;
}

TEST_F(GreetingsLayoutTest, BurstOfALaterGreetingCentresInItsOwnPlane) {
  // Greeting 1 ("I", 50 deep) is the first laid out: its burst centre stands at its own
  // depth, so its border cubes move within their plane and its letters, a unit in front,
  // also forward.
  params.greet_num = 1.5f;
  CubeInstances still, burst;
  greetings.Layout(params, true, still);
  params.explode_main = 10;
  params.explode_casing = 4;
  greetings.Layout(params, true, burst);
  ASSERT_EQ(burst.matrices.size(), size_t(2 * 9 * 15));
  const glm::vec3 centre(params.explode_centre, -50.0f);
  struct Case {
    int r, j;
    float distance;
  };
  // A border corner, a dark cell between letters and the lit top bar of the "I".
  for (const Case& c : {Case{-1, -1, 4}, Case{7, 13, 4}, Case{3, 0, 4}, Case{6, 3, 10}}) {
    SCOPED_TRACE(testing::Message() << "row " << c.r << " column " << c.j);
    const glm::vec3 before = Position(still.matrices[At(0, c.r, c.j)]);
    const glm::vec3 after = Position(burst.matrices[At(0, c.r, c.j)]);
    EXPECT_NEAR(glm::distance(after, before), c.distance, 1e-3f);
    // Straight away from the centre.
    EXPECT_NEAR(glm::dot(glm::normalize(after - before), glm::normalize(before - centre)), 1.0f, 1e-5f);
    if (c.distance == 4) {
      EXPECT_NEAR(after.z, -50.0f, 1e-4f) << "border cubes stay in their plane";
    }
  }
  EXPECT_LT(Position(burst.matrices[At(0, 6, 3)]).z, -51.0f) << "the lit cube moves forward too";
  // The greeting behind it stays.
  for (size_t e = At(1, -1, -1); e < still.matrices.size(); ++e) ASSERT_EQ(burst.matrices[e], still.matrices[e]) << e;
}

TEST_F(GreetingsLayoutTest, MoreCubesThanTheLimitEndTheRunWithTheCounts) {
  // 9 x 15 x 3 = 405 cubes a layer: 246 layers are 99630 cubes, 247 are 100035.
  params.protrusion = 246;
  CubeInstances out;
  EXPECT_EQ(greetings.Layout(params, true, out).cubes, 99630);
  params.protrusion = 247;
  EXPECT_EQ(testsupport::FatalMessage([&] { greetings.Layout(params, true, out); }),
            "Invalid number of greetz cubes: 100035\nactual_simul_greetz 3\n_greetz.size() 3\n"
            "greetNumInt 0\n_simultaneous_greetz 5");

  // Where the limit drops layers instead, the run goes on with what fits.
  Greetings dropping({"LI", "I", "LL"}, {100000, OverLimit::kDropLayers});
  const GreetingsPlan plan = dropping.Layout(params, true, out);
  EXPECT_EQ(plan.layers, 246);
  EXPECT_TRUE(plan.capped);
  EXPECT_EQ(out.matrices.size(), size_t(99630));
  EXPECT_EQ(out.emission.size(), out.matrices.size());
}

TEST_F(GreetingsLayoutTest, TheCubeCountIsLoggedWhenLayersOrGreetingsChangeOnly) {
  const bool verbose = LogVerboseEnabled();
  SetLogVerboseEnabled(true);
  CubeInstances out, other;
  testing::internal::CaptureStdout();
  greetings.Layout(params, true, out);    // 3 greetings, 1 layer
  params.greet_num = 0.75f;
  greetings.Layout(params, true, out);    // the same count: no line
  greetings.Layout(params, true, other);  // other lists, the same count: no line
  params.protrusion = 2;
  greetings.Layout(params, true, out);    // 2 layers
  params.greet_num = 1.2f;
  greetings.Layout(params, true, out);    // 2 greetings
  params.protrusion = 0.2f;
  greetings.Layout(params, true, out);    // no layers: 0 cubes
  const std::string log = testing::internal::GetCapturedStdout();
  SetLogVerboseEnabled(verbose);
  std::vector<std::string> counts;
  const std::string line = "Num greetz cubes: ";
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    counts.push_back(log.substr(at + line.size(), log.find('\n', at) - at - line.size()));
  EXPECT_EQ(counts, (std::vector<std::string>{"405", "810", "540", "0"})) << log;
}

}  // namespace
