// Launch, separation, space plankton and greetings: the scenes' maths from track values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "scenes/gh22newlaunch/launch_math.h"
#include "scenes/gh22rivuzseparation/separation_math.h"
#include "scenes/gh22spaceplankton/plankton_grid.h"
#include "scenes/greetspinner/greet_words.h"

namespace {

// NaN and infinity feed the degenerate-input cases below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares element by element and names the column and row on failure; a tolerance of 0 demands
// exact equality.
void ExpectMatNear(const glm::mat4& a, const glm::mat4& b, float tol = 1e-4f) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], tol) << "column " << c << " row " << r;
}

// The translation column of an affine matrix, i.e. where its origin lands.
glm::vec3 Origin(const glm::mat4& m) { return glm::vec3(m[3]); }

// Start matrices that are not the identity, so that "local frame" is visible.
launch::RocketMatrices StartPose() {
  // The tests treat slot 0 as the root and slots 3 and 4 as the left and right side parts. Slots 1
  // and 2 are expected to come back unchanged.
  launch::RocketMatrices m;
  m[0] = glm::rotate(glm::translate(glm::mat4(1), {1, 2, 3}), 0.5f, {1, 0, 0});
  m[1] = glm::translate(glm::mat4(1), {0, 4, 0});
  m[2] = glm::translate(glm::mat4(1), {0, 9, 0});
  m[3] = glm::rotate(glm::translate(glm::mat4(1), {-1.2f, 3, 0}), 0.2f, {0, 1, 0});
  m[4] = glm::translate(glm::mat4(1), {1.2f, 3, 0});
  return m;
}

// Elevation e moves the root e along its own y. Separation s moves each side part in its own frame
// and turns it by +0.3·s or -0.3·s about z. The table fits x = ∓2s and y = -(s+1)^3: s = 5 gives
// (±10, -216).
TEST(LaunchPose, TableOfSeparationAndElevation) {
  const launch::RocketMatrices start = StartPose();
  const glm::vec3 z(0, 0, 1);
  struct Case {
    float e, s;
    glm::vec3 root_move, left_move, right_move;
  };
  const std::vector<Case> cases = {
      {0, 0, {0, 0, 0}, {0, -1, 0}, {0, -1, 0}},
      {0, 1, {0, 0, 0}, {-2, -8, 0}, {2, -8, 0}},
      {0, 5, {0, 0, 0}, {-10, -216, 0}, {10, -216, 0}},
      {10, 0, {0, 10, 0}, {0, -1, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "e " << c.e << " s " << c.s);
    const launch::RocketMatrices m = launch::RocketPose(start, c.e, c.s);
    ExpectMatNear(m[0], glm::translate(start[0], c.root_move));
    ExpectMatNear(m[1], start[1]);
    ExpectMatNear(m[2], start[2]);
    ExpectMatNear(m[3], glm::rotate(glm::translate(start[3], c.left_move), 0.3f * c.s, z));
    ExpectMatNear(m[4], glm::rotate(glm::translate(start[4], c.right_move), -0.3f * c.s, z));
  }
  // Elevation acts along the root's own y axis, which the start pose tilts.
  const launch::RocketMatrices up = launch::RocketPose(start, 10, 0);
  // The root is turned 0.5 rad about x, so its y axis is (0, cos 0.5, sin 0.5). Lifting by 10
  // moves the origin by about (0, 8.776, 4.794).
  const glm::vec3 moved = Origin(up[0]) - Origin(start[0]);
  EXPECT_NEAR(moved.y, 10 * std::cos(0.5f), 1e-4f);
  EXPECT_NEAR(moved.z, 10 * std::sin(0.5f), 1e-4f);
}

// RocketPose builds each pose from the start matrices, so fifty repeats match a single call bit
// for bit (tolerance 0).
TEST(LaunchPose, RepeatedFramesDoNotAccumulate) {
  const launch::RocketMatrices start = StartPose();
  const launch::RocketMatrices once = launch::RocketPose(start, 3.5f, 0.7f);
  launch::RocketMatrices again{};
  for (int frame = 0; frame < 50; ++frame) again = launch::RocketPose(start, 3.5f, 0.7f);
  for (int i = 0; i < 5; ++i) ExpectMatNear(again[i], once[i], 0.0f);
}

// ExhaustLightPosition maps the offset through the root matrix, so lifting the root by 10 moves
// the light exactly 10.
TEST(LaunchPose, ExhaustLightFollowsTheRootFrame) {
  const launch::RocketMatrices start = StartPose();
  const glm::vec3 offset(2, -3, 0.5f);
  const glm::vec3 at_rest = launch::ExhaustLightPosition(start[0], offset);
  const glm::vec3 lifted =
      launch::ExhaustLightPosition(launch::RocketPose(start, 10, 0)[0], offset);
  EXPECT_NEAR(glm::length(lifted - at_rest), 10.0f, 1e-4f);
  // An x offset is taken in the root's frame: the root is turned about x, so x stays x,
  // while a y offset turns with it.
  const glm::vec3 ox = launch::ExhaustLightPosition(start[0], {1, 0, 0}) -
                       launch::ExhaustLightPosition(start[0], {0, 0, 0});
  const glm::vec3 oy = launch::ExhaustLightPosition(start[0], {0, 1, 0}) -
                       launch::ExhaustLightPosition(start[0], {0, 0, 0});
  // The root's turn about x leaves a unit x offset as 1 in world x, while a unit y offset picks up
  // sin 0.5 ≈ 0.479 in z.
  EXPECT_NEAR(ox.x, 1, 1e-5f);
  EXPECT_NEAR(oy.z, std::sin(0.5f), 1e-5f);
}

// Names each emitter whose window covers the beat as its group tag plus index, e.g. "fume2" or
// "emtr1", so whole sets can be compared.
std::set<std::string> ActiveLaunchEmitters(double beat) {
  std::set<std::string> active;
  for (const launch::EmitterWindow& e : launch::LaunchEmitters()) {
    if (!launch::EmitterDraws(e.start_beat, e.end_beat, beat)) continue;
    const char* group = e.group == launch::EmitterGroup::kExhaust ? "emtr"
                        : e.group == launch::EmitterGroup::kFumes ? "fume"
                                                                  : "smok";
    active.insert(std::string(group) + std::to_string(e.index));
  }
  return active;
}

// The sampled beats pin the windows. fume2 runs alone through 67, all four fumes from 68, smok0
// joins at 81, exhaust 1, 3 and 4 at 82, and emtr2 at 172 (171.9 is still without it). Everything
// is drawn at 99999 and nothing at 99999.5.
TEST(LaunchEmitters, ActivityByBeat) {
  using S = std::set<std::string>;
  const S fumes = {"fume1", "fume2", "fume3", "fume4"};
  EXPECT_EQ(ActiveLaunchEmitters(0), S{"fume2"});
  EXPECT_EQ(ActiveLaunchEmitters(67), S{"fume2"});
  EXPECT_EQ(ActiveLaunchEmitters(68), fumes);
  S with_smoke = fumes;
  with_smoke.insert("smok0");
  EXPECT_EQ(ActiveLaunchEmitters(81), with_smoke);
  S with_exhaust = with_smoke;
  with_exhaust.insert({"emtr1", "emtr3", "emtr4"});
  EXPECT_EQ(ActiveLaunchEmitters(82), with_exhaust);
  EXPECT_EQ(ActiveLaunchEmitters(171.9), with_exhaust);
  with_exhaust.insert("emtr2");
  EXPECT_EQ(ActiveLaunchEmitters(172), with_exhaust);
  EXPECT_EQ(ActiveLaunchEmitters(99999), with_exhaust);
  EXPECT_EQ(ActiveLaunchEmitters(99999.5), S{});
  // Exhaust and fume emitter k share a seed; the seeds differ between nozzles.
  std::set<uint32_t> seeds;
  // Only the exhaust group's seeds are collected; the set must hold four distinct values, one per
  // nozzle.
  for (const auto& e : launch::LaunchEmitters())
    if (e.group == launch::EmitterGroup::kExhaust) seeds.insert(e.seed);
  EXPECT_EQ(seeds, (std::set<uint32_t>{17575, 30869, 44163, 57457}));
}

// The same EmitterDraws test applied to the separation scene's two windows. The lower one is on
// from 82 to 176 and off at 178; the upper one is on from 180 to 999 and off at 1000. The two
// never overlap at the sampled beats.
TEST(SeparationEmitters, ActivityByBeat) {
  struct Case {
    double beat;
    bool lower, upper;
  };
  for (const Case& c : std::vector<Case>{{81, false, false},
                                         {82, true, false},
                                         {100, true, false},
                                         {176, true, false},
                                         {178, false, false},
                                         {180, false, true},
                                         {500, false, true},
                                         {999, false, true},
                                         {1000, false, false}}) {
    SCOPED_TRACE(c.beat);
    EXPECT_EQ(launch::EmitterDraws(separation::kLowerStart, separation::kLowerEnd, c.beat),
              c.lower);
    EXPECT_EQ(launch::EmitterDraws(separation::kUpperStart, separation::kUpperEnd, c.beat),
              c.upper);
  }
}

// ParticleCount truncates toward zero (500.7 gives 500, 0.9 gives 0). It maps negatives, -inf and
// NaN to 0, and caps 3e9 and +inf at kMaxEmitterParticles. Since 20000 passes unchanged, the cap
// is at least 20000.
TEST(LaunchEmitters, ParticleCountsAreTruncatedAndClamped) {
  struct Case {
    float value;
    uint64_t count;
  };
  for (const Case& c : std::vector<Case>{{20000, 20000},
                                         {0.9f, 0},
                                         {500.7f, 500},
                                         {-1, 0},
                                         {-1e30f, 0},
                                         {kNaN, 0},
                                         {-kInf, 0},
                                         {3e9f, launch::kMaxEmitterParticles},
                                         {kInf, launch::kMaxEmitterParticles}}) {
    EXPECT_EQ(launch::ParticleCount(c.value), c.count) << c.value;
  }
}

// A distance of 0 returns both inputs exactly. A distance of 5 moves the lower stage -5 along its
// own y (its 0.4 rad tilt still leaves the origin 5 away) and the upper stage +5, from y 7 to 12.
TEST(Separation, StagesAndEarth) {
  const glm::mat4 lower = glm::rotate(glm::mat4(1), 0.4f, {0, 0, 1});
  const glm::mat4 upper = glm::translate(glm::mat4(1), {0, 7, 0});
  const separation::StagePose rest = separation::StagesApart(lower, upper, 0);
  ExpectMatNear(rest.lower, lower, 0);
  ExpectMatNear(rest.upper, upper, 0);
  const separation::StagePose apart = separation::StagesApart(lower, upper, 5);
  ExpectMatNear(apart.lower, glm::translate(lower, {0, -5, 0}));
  EXPECT_NEAR(glm::length(Origin(apart.lower)), 5.0f, 1e-5f);
  EXPECT_NEAR(Origin(apart.upper).y, 12.0f, 1e-5f);

  // The first argument places the earth's origin at y = -500, and the second sets the length of
  // its basis columns: 10, or 20 even with the other two arguments nonzero.
  const glm::mat4 earth = separation::EarthMatrix(500, 10, 0, 0);
  EXPECT_NEAR(Origin(earth).y, -500, 1e-3f);
  EXPECT_NEAR(glm::length(glm::vec3(earth[0])), 10, 1e-4f);
  const glm::mat4 big = separation::EarthMatrix(500, 20, 0.3f, 1.1f);
  EXPECT_NEAR(glm::length(glm::vec3(big[1])), 20, 1e-4f);
  // The cloud's z column length scales with the second argument: doubling it from 10 to 20 takes
  // the length from 1.1 to 2.2.
  EXPECT_NEAR(glm::length(glm::vec3(separation::CloudMatrix(500, 10, 1.1f, 2)[2])), 1.1f, 1e-5f);
  EXPECT_NEAR(glm::length(glm::vec3(separation::CloudMatrix(500, 20, 1.1f, 2)[2])), 2.2f, 1e-5f);
}

// Fills a fresh GridInstances through UpdateGrid, for tests that need no storage reuse.
plankton::GridInstances Grid(const plankton::GridParams& p) {
  plankton::GridInstances out;
  plankton::UpdateGrid(p, out);
  return out;
}

// Checks all sixteen matrix entries, the four colour channels and the three emission channels of
// each instance. It indexes up to kInstances, so it relies on UpdateGrid having sized all three
// arrays.
bool AllFinite(const plankton::GridInstances& g) {
  for (size_t i = 0; i < plankton::kInstances; ++i) {
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r)
        if (!std::isfinite(g.matrices[i][c][r])) return false;
      if (!std::isfinite(g.colors[i][c])) return false;
    }
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(g.emission[i][c])) return false;
  }
  return true;
}

// Each lattice cell holds a cross of two sticks, so cell (row, col) starts at 2·(row·kColumns +
// col) and its second stick follows at +1.
size_t Index(int row, int col) { return size_t(row) * plankton::kColumns * 2 + size_t(col) * 2; }

TEST(PlanktonGrid, ProgressZeroHidesEverything) {
  // Default parameters (progress 0) give 31356 instances, all with alpha 0.
  const plankton::GridInstances g = Grid({});
  ASSERT_EQ(g.matrices.size(), 31356u);
  for (size_t i = 0; i < plankton::kInstances; ++i) ASSERT_EQ(g.colors[i].a, 0.0f) << i;
  // At rest the crosses lie on the lattice: column 0 of row 0 at x = -19.5, row 200 at
  // z = 100, the second stick turned a quarter turn about y.
  EXPECT_NEAR(Origin(g.matrices[Index(0, 0)]).x, -19.5f, 1e-5f);
  EXPECT_NEAR(Origin(g.matrices[Index(200, 77)]).z, 100.0f, 1e-3f);
  EXPECT_NEAR(Origin(g.matrices[Index(200, 77)]).x, 19.0f, 1e-4f);
  // The second stick's x axis maps to (0, 0, -1), the quarter turn about y.
  EXPECT_NEAR(g.matrices[Index(3, 5) + 1][0].z, -1.0f, 1e-5f);
}

// At progress 50 the freed sticks in row 0 are the ones with nonzero emission. Column x runs from
// -8 to 8 in steps of 0.5, giving 33 columns.
TEST(PlanktonGrid, OpensBehindTheFront) {
  plankton::GridParams p;
  p.progress = 50;
  const plankton::GridInstances g = Grid(p);
  int freed = 0;
  for (int col = 0; col < plankton::kColumns; ++col) {
    if (g.emission[Index(0, col)] != glm::vec3(0)) ++freed;
  }
  EXPECT_EQ(freed, 33);  // |x| < 8.21 at t = 0
  // Row t = 0.5·row, so row 99 is t = 49.5; from there on every stick is hidden.
  for (int row : {99, 100, 150, 200}) {  // t = 49.5 and beyond
    for (int col = 0; col < plankton::kColumns; ++col)
      EXPECT_EQ(g.colors[Index(row, col)].a, 0.0f) << row << " " << col;
  }
  // Freed sticks keep the base alpha; intact ones show only near the opening's edge.
  EXPECT_FLOAT_EQ(g.colors[Index(0, 39)].a, 0.8f);
  // Column 0 lies at x = -19.5, far outside the opening, and gets no alpha.
  EXPECT_EQ(g.colors[Index(0, 0)].a, 0.0f);
  // The column x = 0 is pushed across to negative x and lifted.
  EXPECT_LT(Origin(g.matrices[Index(0, 39)]).x, 0.0f);
  EXPECT_GT(Origin(g.matrices[Index(0, 39)]).y, 0.0f);
  EXPECT_TRUE(AllFinite(g));
}

TEST(PlanktonGrid, DegenerateTracksStayFinite) {
  struct Case {
    const char* what;
    plankton::GridParams p;
  };
  std::vector<Case> cases;
  // Each case starts from progress 60 and changes one or a few parameters, so only the named
  // change is degenerate.
  auto add = [&](const char* what, auto change) {
    plankton::GridParams p;
    p.progress = 60;
    change(p);
    cases.push_back({what, p});
  };
  add("pow 1", [](auto& p) { p.pow = 1; });
  add("pow 0", [](auto& p) { p.pow = 0; });
  add("pow -2", [](auto& p) { p.pow = -2; });
  add("bounds 0", [](auto& p) { p.bounds = 0; });
  // rem = 1 at row 59 gives an opening of exactly zero width: x = 0 sits on its edge.
  add("zero-width row", [](auto& p) { p.progress = 60.5f; });
  add("negative width, fractional falloff", [](auto& p) {
    p.x_mul = -0.5f;
    p.variance = -30;
    p.falloff = 1.5f;
  });
  add("negative falloff", [](auto& p) { p.falloff = -1.5f; });
  add("huge width", [](auto& p) { p.x_mul = 1e30f; });
  add("NaN progress", [](auto& p) { p.progress = kNaN; });
  add("NaN width", [](auto& p) { p.x_mul = kNaN; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(AllFinite(Grid(c.p)));
  }
  // A third argument of 1 gives -inf whatever the first, and so does a first argument of 0. (1,
  // 0.2, 1.1) gives exactly 0, the zero-width opening.
  EXPECT_EQ(plankton::OpeningWidth(10, 0.2f, 1), -kInf);
  EXPECT_EQ(plankton::OpeningWidth(1, 0.2f, 1), -kInf);
  EXPECT_EQ(plankton::OpeningWidth(0, 0.2f, 1.1f), -kInf);
  EXPECT_FLOAT_EQ(plankton::OpeningWidth(1, 0.2f, 1.1f), 0.0f);
  // IntactAlpha returns the base 0.8 or 0 at the edges sampled here, and about 0.55 for (0.5, 2,
  // 1).
  EXPECT_EQ(plankton::IntactAlpha(0.8f, 0, 2, 0), 0.8f);
  EXPECT_EQ(plankton::IntactAlpha(0.8f, 0.1f, 2, 0), 0.0f);
  EXPECT_EQ(plankton::IntactAlpha(0.8f, -3, 1.5f, 1), 0.8f);
  EXPECT_NEAR(plankton::IntactAlpha(0.8f, 0.5f, 2, 1), 0.55f, 1e-6f);
}

// UpdateGrid refills the given instance arrays in place: a second call with the same grid keeps
// the matrices' data pointer.
TEST(PlanktonGrid, ReusesItsStorage) {
  plankton::GridParams p;
  p.progress = 30;
  plankton::GridInstances g;
  plankton::UpdateGrid(p, g);
  const glm::mat4* before = g.matrices.data();
  p.progress = 31;
  plankton::UpdateGrid(p, g);
  EXPECT_EQ(g.matrices.data(), before);
}

// A camera at z = 10 looking down -z, twice as wide as high.
glm::mat4 TestClip() {
  // 45° vertical field of view, aspect 2, near 0.1 and far 100.
  return glm::perspective(glm::radians(45.0f), 2.0f, 0.1f, 100.0f) *
         glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0), glm::vec3(0, 1, 0));
}

TEST(PlanktonGrid, SelectShownKeepsWhatCanAddLight) {
  // Half the width of the view at the origin, 10 in front of the camera.
  const float edge = std::tan(glm::radians(22.5f)) * 10.0f * 2.0f;
  // Each stick carries its expected fate in both modes. Alpha-weighted selection drops sticks with
  // zero alpha and no emission; full colour keeps them when in view. z = 20 is behind the camera
  // at z = 10, and z = -200 is 210 away, past the far plane of 100.
  struct Stick {
    const char* what;
    glm::vec3 at;
    float alpha;
    glm::vec3 emission;
    bool weighted_keeps, full_keeps;
  };
  const Stick sticks[] = {
      {"in view, seen", {0, 0, 0}, 0.5f, {0, 0, 0}, true, true},
      {"in view, no alpha", {1, 0, 0}, 0.0f, {0, 0, 0}, false, true},
      {"in view, no alpha, glowing", {2, 0, 0}, 0.0f, {0.1f, 0, 0}, true, true},
      {"behind the camera", {0, 0, 20}, 1.0f, {1, 1, 1}, false, false},
      {"beyond the far plane", {0, 0, -200}, 1.0f, {1, 1, 1}, false, false},
      {"centre just outside, end inside", {-edge - 0.2f, 0, 0}, 0.5f, {0, 0, 0}, true, true},
      {"wholly outside the left edge", {-edge - 0.5f, 0, 0}, 0.5f, {0, 0, 0}, false, false},
      {"wholly above", {0, edge / 2 + 0.5f, 0}, 0.5f, {1, 1, 1}, false, false},
      {"undefined place", {kNaN, 0, 0}, 0.5f, {0, 0, 0}, true, true},
  };
  plankton::GridInstances all;
  for (const Stick& s : sticks) {
    all.matrices.push_back(glm::translate(glm::mat4(1), s.at));
    // Blue holds the stick's input position, so each output entry can be traced back to the stick
    // it came from.
    all.colors.push_back(glm::vec4(0.2f, 0.4f, float(all.colors.size()), s.alpha));
    all.emission.push_back(s.emission);
  }
  for (bool weighted : {true, false}) {
    SCOPED_TRACE(weighted ? "alpha-weighted" : "full colour");
    // A fresh output per mode, so entries from the first pass cannot leak into the second.
    plankton::GridInstances out;
    const size_t shown = plankton::SelectShown(all, TestClip(), weighted, out);
    std::vector<size_t> expected;
    for (size_t i = 0; i < std::size(sticks); ++i)
      if (weighted ? sticks[i].weighted_keeps : sticks[i].full_keeps) expected.push_back(i);
    ASSERT_EQ(shown, expected.size());
    ASSERT_EQ(out.matrices.size(), shown);
    ASSERT_EQ(out.colors.size(), shown);
    ASSERT_EQ(out.emission.size(), shown);
    for (size_t k = 0; k < shown; ++k) {
      SCOPED_TRACE(sticks[expected[k]].what);
      // Kept in their order, with their own colour and emission (blue holds the index).
      EXPECT_EQ(out.colors[k].b, float(expected[k]));
      EXPECT_EQ(out.colors[k].a, sticks[expected[k]].alpha);
      EXPECT_EQ(out.emission[k], sticks[expected[k]].emission);
    }
  }
}

// SelectShown returns only the count of seen sticks but pads its output to two instances with
// unseen ones. No alpha gives 0 with two hidden entries, one lit stick at x = 2 comes first with
// one hidden filler, and empty input yields empty output.
TEST(PlanktonGrid, SelectShownFillsUpToTwoWithUnseenOnes) {
  plankton::GridInstances all;
  for (float x : {0.0f, 1.0f, 2.0f}) {
    all.matrices.push_back(glm::translate(glm::mat4(1), {x, 0, 0}));
    all.colors.push_back(glm::vec4(1, 1, 1, 0));
    all.emission.push_back(glm::vec3(0));
  }
  plankton::GridInstances out;
  EXPECT_EQ(plankton::SelectShown(all, TestClip(), true, out), 0u);
  ASSERT_EQ(out.matrices.size(), 2u);
  EXPECT_EQ(out.colors[0].a, 0.0f);
  EXPECT_EQ(out.colors[1].a, 0.0f);

  all.colors[2].a = 0.7f;  // one seen: it comes first, one unseen fills up
  EXPECT_EQ(plankton::SelectShown(all, TestClip(), true, out), 1u);
  ASSERT_EQ(out.matrices.size(), 2u);
  EXPECT_EQ(out.colors[0].a, 0.7f);
  EXPECT_EQ(Origin(out.matrices[0]).x, 2.0f);
  EXPECT_EQ(out.colors[1].a, 0.0f);
  EXPECT_EQ(out.emission[1], glm::vec3(0));

  plankton::GridInstances empty;
  EXPECT_EQ(plankton::SelectShown(empty, TestClip(), true, out), 0u);
  EXPECT_TRUE(out.matrices.empty());
}

TEST(PlanktonGrid, SelectShownDropsOnlySticksThatCannotShow) {
  // The opened lattice seen from its side: every stick left out must be without light
  // or have all eight corners of its box beyond one and the same side of the view.
  plankton::GridParams p;
  // Progress 90 with the lattice tilted (angle 30, up_angle -10), seen from (15, 15, 15) toward
  // (0, 0, 40) with a far plane of 1000.
  p.progress = 90;
  p.angle = 30;
  p.up_angle = -10;
  const plankton::GridInstances g = Grid(p);
  const glm::mat4 clip = glm::perspective(glm::radians(45.0f), 1280.0f / 548.0f, 0.1f, 1000.0f) *
                         glm::lookAt(glm::vec3(15, 15, 15), glm::vec3(0, 0, 40), glm::vec3(0, 1, 0));
  plankton::GridInstances out;
  const size_t shown = plankton::SelectShown(g, clip, true, out);
  // The output does not carry input indices, so kept sticks are matched by the exact 16 floats of
  // their matrices.
  std::set<std::vector<float>> kept;
  for (size_t k = 0; k < shown; ++k)
    kept.insert(std::vector<float>(&out.matrices[k][0][0], &out.matrices[k][0][0] + 16));
  // Half extents of a stick's box: length along its x, thickness along y and z.
  const glm::vec3 half(plankton::kStickLength / 2, plankton::kStickThickness / 2,
                       plankton::kStickThickness / 2);
  size_t lit = 0, off_view = 0;
  for (size_t i = 0; i < plankton::kInstances; ++i) {
    const bool has_light = g.colors[i].a > 0.0f || g.emission[i] != glm::vec3(0);
    lit += has_light;
    const bool was_kept =
        kept.count(std::vector<float>(&g.matrices[i][0][0], &g.matrices[i][0][0] + 16)) != 0;
    if (was_kept || !has_light) continue;
    ++off_view;
    // Counts, for each of the six clip planes, how many of the eight corners lie beyond it. A
    // plane with all eight means the stick is wholly outside.
    int outside[6] = {};
    for (int corner = 0; corner < 8; ++corner) {
      // Bits 0, 1 and 2 of the corner number pick the sign on x, y and z.
      const glm::vec3 local((corner & 1 ? 1 : -1) * half.x, (corner & 2 ? 1 : -1) * half.y,
                            (corner & 4 ? 1 : -1) * half.z);
      const glm::vec4 c = clip * g.matrices[i] * glm::vec4(local, 1);
      outside[0] += c.x < -c.w;
      outside[1] += c.x > c.w;
      outside[2] += c.y < -c.w;
      outside[3] += c.y > c.w;
      outside[4] += c.z < -c.w;
      outside[5] += c.z > c.w;
    }
    EXPECT_TRUE(std::find(std::begin(outside), std::end(outside), 8) != std::end(outside))
        << "stick " << i << " left out but not wholly outside the view";
  }
  // The case has work on both sides: sticks kept and lit sticks left out.
  EXPECT_GT(shown, 1000u);
  EXPECT_GT(off_view, 1000u);
  // Every lit stick is either kept or shown to be wholly outside, so kept plus left-out lit sticks
  // equals all lit sticks.
  EXPECT_EQ(shown + off_view, lit);
}

// The 26 default words are padded for 25 wheels with the leading space counts pinned below; word
// 25 is expected to get 202 spaces.
TEST(Greetings, PaddingOfTheWordList) {
  const auto& words = greet::DefaultWords();
  ASSERT_EQ(words.size(), 26u);
  ASSERT_EQ(greet::LongestWord(words), 25u);
  struct Case {
    size_t index;
    size_t spaces;
  };
  // Word 0 is itself one space: three in all.
  for (const Case& c : std::vector<Case>{
           {0, 2}, {1, 6}, {2, 6}, {3, 11}, {4, 7}, {5, 8}, {6, 9}, {7, 10}, {25, 202}}) {
    const std::string padded = greet::PadWord(words, 25, c.index);
    EXPECT_EQ(padded, std::string(c.spaces, ' ') + words[c.index]) << c.index;
  }
  // Words 8 to 24 are checked by rule instead of by count: they fit the 25 wheels and have at
  // least two leading spaces.
  for (size_t i = 8; i < 25; ++i) {
    const std::string padded = greet::PadWord(words, 25, i);
    // Every greeting is shown whole on the 25 wheels.
    EXPECT_LE(padded.size(), 25u) << words[i];
    EXPECT_GE(padded.find_first_not_of(' '), 2u);
  }
}

TEST(Greetings, AwkwardLengthsPadSafely) {
  // 22 characters leave three spare wheels, which would divide by zero.
  std::vector<std::string> words(26, "x");
  // A 22-character word pads with exactly the two-space minimum instead of dividing by zero.
  words[4] = std::string(22, 'A');
  words[25] = std::string(25, ' ');
  EXPECT_EQ(greet::PadWord(words, 25, 4), "  " + words[4]);
  words[5] = "ABCDEFGHIJKLMNOPQRSTU";  // 21: four spare wheels, divisor 1
  EXPECT_EQ(greet::PadWord(words, 25, 5), "  " + words[5]);
  // Lengths 0 to 20 each end with the word itself and keep at least two leading spaces.
  for (size_t len : {0u, 1u, 3u, 13u, 20u}) {
    words[6] = std::string(len, 'B');
    const std::string padded = greet::PadWord(words, 25, 6);
    EXPECT_EQ(padded.substr(padded.size() - len), words[6]);
    EXPECT_GE(padded.size(), len + 2);
  }
  // ValidateWords accepts a list of "x", the 22- and 21-character words and 25 spaces.
  EXPECT_NO_THROW(greet::ValidateWords(words, greet::kCharacterSet));
}

TEST(Greetings, WordListIsCheckedWhenBuilt) {
  EXPECT_NO_THROW(greet::ValidateWords(greet::DefaultWords(), greet::kCharacterSet));
  std::vector<std::string> words = greet::DefaultWords();
  // The two UTF-8 bytes of é fall outside kCharacterSet and are rejected.
  words[9] = "caf\xC3\xA9";
  EXPECT_THROW(greet::ValidateWords(words, greet::kCharacterSet), std::invalid_argument);
  words[9] = "semi;colon";
  try {
    greet::ValidateWords(words, greet::kCharacterSet);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    // The error names the offending word.
    EXPECT_NE(std::string(e.what()).find("semi;colon"), std::string::npos) << e.what();
  }
  words[9] = std::string(24, 'Q');  // leaves one wheel: the end would be cut off
  EXPECT_THROW(greet::ValidateWords(words, greet::kCharacterSet), std::invalid_argument);
  // '~' is not in the set. 'a' sits at 10, the same index 'A' takes in WheelAngles below, and
  // space at 37.
  EXPECT_THROW(greet::CharacterIndex('~', greet::kCharacterSet), std::out_of_range);
  EXPECT_EQ(greet::CharacterIndex('a', greet::kCharacterSet), 10u);
  EXPECT_EQ(greet::CharacterIndex(' ', greet::kCharacterSet), 37u);
}

// current is the truncated group value wrapped to 26 and next follows it: 25.4 gives 25 then 0,
// and 26 gives 0. -0.5 and NaN give 0, while -1 and -2 are pinned to 15 and 14.
TEST(Greetings, WordSelectionByTrackValue) {
  struct Case {
    float group;
    uint64_t current, next;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 1},
                                         {1.9f, 1, 2},
                                         {25.4f, 25, 0},
                                         {26, 0, 1},
                                         {-1, 15, 16},
                                         {-2, 14, 15},
                                         {-0.5f, 0, 1},
                                         {kNaN, 0, 1}}) {
    const greet::WordStep s = greet::SelectWords(c.group);
    EXPECT_EQ(s.current, c.current) << c.group;
    EXPECT_EQ(s.next, c.next) << c.group;
  }
  // Settled is true at 0, at 0.995 and for NaN, and false at 0.01, 0.5 and 0.99.
  EXPECT_TRUE(greet::Settled(0));
  EXPECT_TRUE(greet::Settled(0.995f));
  EXPECT_TRUE(greet::Settled(kNaN));
  EXPECT_FALSE(greet::Settled(0.99f));
  EXPECT_FALSE(greet::Settled(0.01f));
  EXPECT_FALSE(greet::Settled(0.5f));
}

TEST(Greetings, WheelAngles) {
  const std::string& set = greet::kCharacterSet;
  // One character step is a 48th of a full turn.
  const float step = 6.2831853f / 48;
  // "A" to "B" on wheel 0, an unchanged "C" on wheels 1 (odd) and 2 (even).
  const std::vector<float> half = greet::WheelAngles("ACC", "BCC", 0.5f, 0, 4, set);
  // Halfway from 'A' (10) to 'B' (11) wheel 0 sits at 10.5 steps. 'C' is 12 and space is 37;
  // wheels 1 and 3 add π and wheel 2 adds 2π.
  EXPECT_NEAR(half[0], step * 10.5f, 1e-5f);
  EXPECT_NEAR(half[1], step * 12 + 3.14159265f, 1e-5f);
  EXPECT_NEAR(half[2], step * 12 + 2 * 3.14159265f, 1e-5f);
  EXPECT_NEAR(half[3], step * 37 + 3.14159265f, 1e-5f);  // beyond both words: spaces
  // The fourth argument is in degrees: 90 adds π/2.
  const std::vector<float> turned = greet::WheelAngles("A", "B", 0, 90, 1, set);
  EXPECT_NEAR(turned[0], step * 10 + 1.5707963f, 1e-5f);
  // A character outside the set throws out_of_range.
  EXPECT_THROW(greet::WheelAngles("A~", "B", 0, 0, 2, set), std::out_of_range);
}

TEST(Greetings, OneAntennaMovesPerStep) {
  // Two antennas with 26 keys each. Pivot angles stay in [0, 2π] and dish angles within ±1.0368.
  const greet::DishKeys keys = greet::MakeDishKeys();
  for (int m = 0; m < 2; ++m) {
    ASSERT_EQ(keys.pivot[m].size(), 26u);
    for (float a : keys.pivot[m]) EXPECT_TRUE(a >= 0 && a <= 6.2832f);
    for (float b : keys.dish[m]) EXPECT_TRUE(b >= -1.0368f && b <= 1.0368f);
  }
  // Step u goes to u+1, with 25 wrapping to 0. Antenna 0 moves on odd u and antenna 1 on even u;
  // the other keeps both its pivot and dish keys.
  for (size_t u = 0; u < 26; ++u) {
    const size_t n = (u + 1) % 26;
    const int moving = u % 2 == 1 ? 0 : 1;
    const int still = 1 - moving;
    EXPECT_EQ(keys.pivot[still][u], keys.pivot[still][n]) << u;
    EXPECT_EQ(keys.dish[still][u], keys.dish[still][n]) << u;
    EXPECT_NE(keys.pivot[moving][u], keys.pivot[moving][n]) << u;
  }
  // Fixed by the seed: the same keys every time.
  EXPECT_EQ(greet::MakeDishKeys().pivot[0], keys.pivot[0]);
}

TEST(LetterAtlas, RectanglesAndLettersPerRow) {
  // LettersPerRow gives the smallest k with k² ≥ n: 48 and 49 give 7, 50 gives 8, 36 gives 6 and
  // 37 gives 7.
  EXPECT_EQ(greet::LettersPerRow(48), 7);
  EXPECT_EQ(greet::LettersPerRow(49), 7);
  EXPECT_EQ(greet::LettersPerRow(50), 8);
  EXPECT_EQ(greet::LettersPerRow(1), 1);
  EXPECT_EQ(greet::LettersPerRow(2), 2);
  EXPECT_EQ(greet::LettersPerRow(36), 6);
  EXPECT_EQ(greet::LettersPerRow(37), 7);
  // Letter 0 sits at (0, 0) and spans 0.95/7 ≈ 0.1357 of the atlas.
  const auto zero = greet::LetterRect(0, 7);
  EXPECT_FLOAT_EQ(zero[0], 0);
  EXPECT_FLOAT_EQ(zero[1], 0);
  EXPECT_NEAR(zero[2], 0.1357f, 1e-4f);
  EXPECT_NEAR(zero[3], 0.1357f, 1e-4f);
  // Letter 47 = 6·7 + 5 goes to column 5, row 6.
  const auto backslash = greet::LetterRect(47, 7);
  EXPECT_FLOAT_EQ(backslash[0], 5.0f / 7);
  EXPECT_FLOAT_EQ(backslash[1], 6.0f / 7);
  // Space at 37 = 5·7 + 2 lands at column 2, row 5; element 3 is its far edge, the row start plus
  // 0.95/7.
  const auto space = greet::LetterRect(greet::kCharacterSet.find(' '), 7);
  EXPECT_FLOAT_EQ(space[0], 2.0f / 7);
  EXPECT_FLOAT_EQ(space[1], 5.0f / 7);
  EXPECT_FLOAT_EQ(space[3], 5.0f / 7 + 0.95f / 7);
  // The atlas side is perRow · kCellPixels whenever the limit allows it, including exactly equal.
  EXPECT_EQ(greet::AtlasSide(7, 16384), 7 * greet::kCellPixels);
  EXPECT_EQ(greet::AtlasSide(7, 7 * greet::kCellPixels), 7 * greet::kCellPixels);
  // One pixel under the needed side throws runtime_error, and the message contains the limit.
  try {
    greet::AtlasSide(7, 7 * greet::kCellPixels - 1);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(7 * greet::kCellPixels - 1)), std::string::npos);
  }
}

}  // namespace
