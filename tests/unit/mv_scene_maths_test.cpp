// The maths of the music-video scenes, without a window: box-grid layout, glowing-ring
// phases and geometry, caption choice and the modulator history ring.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "scenes/modulators/modulators.h"
#include "scenes/nerithtext/nerithtext.h"
#include "scenes/pzballs/pzballs.h"
#include "scenes/pzboxes/box_grid.h"
#include "scenes/pzglowshapes/pzglowshapes.h"
#include "support/test_support.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

void ExpectVec3(const glm::vec3& got, const glm::vec3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// ---- box grids ----

TEST(BoxGridLayout, DefaultTwoByTwoBlendsAlongTheDiagonal) {
  const BoxGridParams p;  // the track defaults
  const std::vector<GridBox> boxes = LayoutBoxGrid(p);
  ASSERT_EQ(boxes.size(), 4u);
  // Row 0: columns 0 and 1; row 1: columns 0 and 1.
  const struct {
    glm::vec3 size, offset;
    float t;
  } want[] = {{{1, 1, 10}, {0, 0, 0}, 0.0f},
              {{3, 3, 30}, {8, 0, 0}, 0.5f},
              {{3, 3, 30}, {0, 8, 0}, 0.5f},
              {{5, 5, 50}, {10, 10, 0}, 1.0f}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectVec3(boxes[i].size, want[i].size, "size");
    ExpectVec3(boxes[i].offset, want[i].offset, "offset");
    const glm::vec4 c = (1.0f - want[i].t) * p.colour1 + want[i].t * p.colour2;
    EXPECT_NEAR(boxes[i].colour.r, c.r, 1e-6f);
    EXPECT_NEAR(boxes[i].colour.g, c.g, 1e-6f);
    EXPECT_NEAR(boxes[i].colour.a, c.a, 1e-6f);
  }
  // Colour tracks are taken as red, green and blue as they are.
  EXPECT_FLOAT_EQ(boxes[0].colour.r, 0.2f);
  EXPECT_FLOAT_EQ(boxes[3].colour.r, 0.8f);
}

TEST(BoxGridLayout, CountsAreCeilingsAndNothingBelowOne) {
  const struct {
    float width, height;
    size_t boxes;
  } cases[] = {{1.2f, 1.0f, 2},  {2.0f, 2.0f, 4},   {-0.5f, 3.0f, 0}, {0.0f, 3.0f, 0},
               {3.0f, -7.0f, 0}, {std::nanf(""), 2.0f, 0}, {-1e30f, 2.0f, 0},
               {1e30f, 1.0f, static_cast<size_t>(kMaxBoxGridSide)}};
  for (const auto& c : cases) {
    BoxGridParams p;
    p.width_count = c.width;
    p.height_count = c.height;
    EXPECT_EQ(LayoutBoxGrid(p).size(), c.boxes) << c.width << " x " << c.height;
  }
}

TEST(BoxGridLayout, OneBoxTakesTheFirstSettingWithoutNaN) {
  BoxGridParams p;
  p.width_count = 1;
  p.height_count = 0.3f;
  const std::vector<GridBox> boxes = LayoutBoxGrid(p);
  ASSERT_EQ(boxes.size(), 1u);
  ExpectVec3(boxes[0].size, p.size1, "size");
  ExpectVec3(boxes[0].offset, glm::vec3(0), "offset");
  EXPECT_EQ(boxes[0].colour, p.colour1);
}

TEST(BoxGridLayout, AppendBoxWritesSixQuadsTransformedWithOneColour) {
  std::vector<float> positions, colours;
  const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 30));
  AppendBox(positions, colours, glm::vec3(2, 4, 6), glm::vec4(0.1f, 0.2f, 0.3f, 0.4f), m);
  ASSERT_EQ(positions.size(), 72u);
  ASSERT_EQ(colours.size(), 96u);
  // First vertex of the bottom face (-,-,-), third vertex of the front face (+,+,+), last
  // vertex of the top face (+,+,-).
  ExpectVec3({positions[0], positions[1], positions[2]}, {9, 18, 27}, "bottom");
  ExpectVec3({positions[18], positions[19], positions[20]}, {11, 22, 33}, "front");
  ExpectVec3({positions[69], positions[70], positions[71]}, {11, 22, 27}, "top");
  for (size_t i = 0; i < colours.size(); i += 4) EXPECT_FLOAT_EQ(colours[i + 3], 0.4f);
}

// ---- glowing rings ----

TEST(GlowRings, PhasesFollowTheirOwnPeriods) {
  const struct {
    float rot;
    std::array<float, 4> phase;
  } cases[] = {
      {0.0f, {0, 0, 0, 0}},
      {2.0f, {0.5f, 0.25f, 0.5f * (1 - std::cos(2 * 3.14159265f / 7)), 0.5f * (1 - std::cos(2 * 3.14159265f / 15))}},
      {4.0f, {1.0f, 0.75f, 0.5f * (1 - std::cos(4 * 3.14159265f / 7)), 0.5f * (1 - std::cos(4 * 3.14159265f / 15))}},
  };
  for (const auto& c : cases) {
    const auto got = GlowRingPhases(c.rot, 0, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.phase[i], 1e-5f) << "rot " << c.rot << " ring " << i + 1;
  }
  // The modifiers shift rings 2 to 4 only.
  const auto shifted = GlowRingPhases(0, 2, 0, 0);
  EXPECT_NEAR(shifted[0], 0.0f, 1e-6f);
  EXPECT_NEAR(shifted[1], 0.25f, 1e-5f);
}

// Bounds of the positions appended from `first` on.
struct Bounds {
  glm::vec3 lo{1e9f}, hi{-1e9f};
};
Bounds BoundsOf(const std::vector<float>& p, size_t first = 0) {
  Bounds b;
  for (size_t i = first; i < p.size(); i += 3) {
    b.lo = glm::min(b.lo, glm::vec3(p[i], p[i + 1], p[i + 2]));
    b.hi = glm::max(b.hi, glm::vec3(p[i], p[i + 1], p[i + 2]));
  }
  return b;
}

TEST(GlowRings, ColourRunsFromBottomToTopOfAnUprightElement) {
  const GlowGradient g{glm::vec4(1, 0, 0, 0.5f), glm::vec4(0, 0, 1, 1.0f)};
  std::vector<float> p, c;
  AppendGlowEdge(p, c, 2.0f, 0.2f, glm::mat4(1.0f), g);
  ASSERT_EQ(p.size(), 8u * 3 * 3);
  ASSERT_EQ(c.size(), 8u * 3 * 4);
  for (size_t v = 0; v < p.size() / 3; ++v) {
    const float y = p[v * 3 + 1];
    const float* col = &c[v * 4];
    if (y == 2.0f) {
      EXPECT_EQ(glm::vec4(col[0], col[1], col[2], col[3]), g.top);
    } else if (y == -2.0f) {
      EXPECT_EQ(glm::vec4(col[0], col[1], col[2], col[3]), g.bottom);
    } else if (y == 1.8f) {
      EXPECT_NEAR(col[0], 0.95f, 1e-5f);  // inner top edge: t = 3.8 / 4
    }
  }
}

TEST(GlowRings, TubesStandOnTheirOwnElements) {
  const GlowGradient g{glm::vec4(1), glm::vec4(1)};
  // The element at 90 degrees round a ring of radius 4 at height 3, unrotated: Ry(90)
  // turns its x offset into -z and its own z axis into world x.
  const glm::mat4 m = GlowElementTransform(glm::vec3(0, 3, 0), 4.0f, 90.0f, 0.0f);
  std::vector<float> edge, tube, c;
  AppendGlowEdge(edge, c, 2.0f, 0.2f, m, g);
  AppendGlowTube(tube, c, 2.0f, 0.2f, m, 1.5f, g);
  ASSERT_EQ(tube.size(), 24u * 3 * 3);
  const Bounds e = BoundsOf(edge), t = BoundsOf(tube);
  // The flat frame: centred at (0, 3, -4), upright, in the plane x = 0.
  ExpectVec3(e.lo, {0, 1, -6}, "edge lo");
  ExpectVec3(e.hi, {0, 5, -2}, "edge hi");
  // The tube: the same square, extruded 1.5 along the element's own z (world +x).
  ExpectVec3(t.lo, {0, 1, -6}, "tube lo");
  ExpectVec3(t.hi, {1.5f, 5, -2}, "tube hi");
  // Two elements of one ring give tubes in two places.
  std::vector<float> other;
  AppendGlowTube(other, c, 2.0f, 0.2f, GlowElementTransform(glm::vec3(0, 3, 0), 4.0f, 0.0f, 0.0f), 1.5f, g);
  const Bounds o = BoundsOf(other);
  EXPECT_NEAR(o.lo.x, 4.0f - 2.0f, 1e-5f);
  EXPECT_NEAR(o.hi.x, 4.0f + 2.0f, 1e-5f);
  EXPECT_NEAR(o.hi.z, 1.5f, 1e-5f);
}

TEST(GlowRings, SizeZeroGivesFiniteColours) {
  const GlowGradient g{glm::vec4(1, 0, 0, 1), glm::vec4(0, 0, 1, 1)};
  std::vector<float> p, c;
  AppendGlowEdge(p, c, 0.0f, 0.0f, glm::mat4(1.0f), g);
  AppendGlowTube(p, c, 0.0f, 0.0f, glm::mat4(1.0f), 0.0f, g);
  ASSERT_FALSE(c.empty());
  for (float v : c) ASSERT_TRUE(std::isfinite(v));
}

// ---- balls ----

glm::vec3 Translation(const glm::mat4& m) { return glm::vec3(m[3]); }

TEST(BallGrid, DefaultsGive125BallsOnASpacingOfTwo) {
  BallParams p;
  p.colour1 = glm::vec4(1, 0, 0, 0.5f);
  p.colour2 = glm::vec4(0, 0, 1, 0.5f);
  BallInstances balls;
  LayoutBalls(p, balls);
  ASSERT_EQ(balls.matrices.size(), 125u);
  ASSERT_EQ(balls.colours.size(), 125u);
  // x outermost, z innermost.
  ExpectVec3(Translation(balls.matrices[0]), {0, 0, 0}, "first");
  ExpectVec3(Translation(balls.matrices[1]), {0, 0, 2}, "second");
  ExpectVec3(Translation(balls.matrices[5]), {0, 2, 0}, "next row");
  ExpectVec3(Translation(balls.matrices[25]), {2, 0, 0}, "next layer");
  ExpectVec3(Translation(balls.matrices[124]), {8, 8, 8}, "last");
  EXPECT_FLOAT_EQ(balls.matrices[124][0][0], 1.0f);  // radius 1, no growth
  EXPECT_EQ(balls.colours[0], p.colour1);
  EXPECT_NEAR(balls.colours[124].r, 0.2f, 1e-6f);  // t = 12 / 15
  EXPECT_NEAR(balls.colours[124].b, 0.8f, 1e-6f);
}

TEST(BallGrid, SpacingPowerLawAndCounts) {
  const struct {
    float num, dist, mul;
    std::vector<float> x;
  } cases[] = {
      {5, 1, 2, {0, 1, 4, 9, 16}},
      {5, 2, 1, {0, 2, 4, 6, 8}},
      {3, 1, 0, {1, 1, 1}},           // pow(0, 0) is 1
      {3, 1, -1, {0, 1, 0.5f}},       // pow(0, -1) would be infinite: the layer stays at the start
      {2.5f, 1, 1, {0, 1, 2}},        // counters below 2.5
      {0, 1, 1, {}},
      {-3, 1, 1, {}},
      {std::nanf(""), 1, 1, {}},
  };
  for (const auto& c : cases) {
    BallParams p;
    p.num = glm::vec3(c.num, 1, 1);
    p.dist.x = c.dist;
    p.dist_mul.x = c.mul;
    BallInstances balls;
    LayoutBalls(p, balls);
    ASSERT_EQ(balls.matrices.size(), c.x.size()) << c.num << " " << c.mul;
    for (size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_NEAR(balls.matrices[i][3][0], c.x[i], 1e-5f) << c.num << " " << c.mul << " ball " << i;
      for (int k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(glm::value_ptr(balls.matrices[i])[k]));
    }
  }
  // Counts are bounded whatever the track says.
  BallParams huge;
  huge.num = glm::vec3(1e30f, 1, 1);
  BallInstances balls;
  LayoutBalls(huge, balls);
  EXPECT_EQ(balls.matrices.size(), static_cast<size_t>(kMaxBallsPerAxis));
}

TEST(BallGrid, SizeGrowthAndRotationBuildUp) {
  BallParams p;
  p.num = glm::vec3(5, 1, 3);
  p.size_mul = 51;  // +0.5 per index step
  p.rot = glm::vec3(0, 0, 1);
  BallInstances balls;
  LayoutBalls(p, balls);
  ASSERT_EQ(balls.matrices.size(), 15u);
  // Ball (x 4, z 0): x scale 1 + 2 along its own (rotated) x axis.
  EXPECT_NEAR(glm::length(glm::vec3(balls.matrices[12][0])), 3.0f, 1e-5f);
  // Every ball turns 0.1 radian further about z than the one before it, across layers.
  for (size_t i = 0; i < balls.matrices.size(); ++i) {
    const glm::vec3 x_axis = glm::normalize(glm::vec3(balls.matrices[i][0]));
    EXPECT_NEAR(std::atan2(x_axis.y, x_axis.x), std::remainder(0.1f * static_cast<float>(i + 1), 6.2831853f), 1e-4f) << i;
  }
}

// ---- caption ----

TEST(NerithCaption, PairAndFaceSize) {
  EXPECT_STREQ(NerithCaption(0.49f).first, "murrow");
  EXPECT_STREQ(NerithCaption(0.49f).second, "copper rain vale");
  EXPECT_STREQ(NerithCaption(-3.0f).first, "murrow");
  EXPECT_STREQ(NerithCaption(std::nanf("")).first, "murrow");
  EXPECT_STREQ(NerithCaption(0.5f).first, "quenfel");
  EXPECT_STREQ(NerithCaption(2.0f).second, "quirn");
  EXPECT_EQ(NerithFaceSize(63.9f), 63u);
  EXPECT_EQ(NerithFaceSize(0.0f), 1u);
  EXPECT_EQ(NerithFaceSize(-5.0f), 1u);
  EXPECT_EQ(NerithFaceSize(std::nanf("")), 1u);
  EXPECT_EQ(NerithFaceSize(1e20f), 1024u);
}

// ---- modulator history ----

// One track with two keys whose values are the beat and the beat + 100.
std::vector<float> Ramp(int, double beat) {
  return {static_cast<float>(beat), static_cast<float>(beat) + 100.0f};
}

TEST(ModulatorHistory, StepsOrRefillsForEachMove) {
  const struct {
    float from, to;
    int steps;
  } cases[] = {
      {10.0f, 10.1f, 5},    // steady play: one sample per 0.02 beats
      {10.0f, 8.0f, 100},   // back 2 beats: step back
      {10.0f, 4.0f, 768},   // back 6: refill
      {10.0f, 20.0f, 500},  // forward 10: step forward
      {10.0f, 21.0f, 768},  // forward 11: refill
  };
  for (const auto& c : cases) {
    ModulatorHistory h;
    h.Allocate({2});
    h.Advance(c.from, Ramp);
    const int steps = h.Advance(c.to, Ramp);
    EXPECT_NEAR(steps, c.steps, 1) << c.from << " -> " << c.to;
    // Whatever the way there, the newest sample is 5.12 beats ahead and every sample is
    // the value at its own time.
    EXPECT_NEAR(h.LastSampleTime(), c.to + 5.12f, 0.021f);
    for (int s : {0, 1, 100, 511}) {
      const float expected = h.LastSampleTime() - 0.02f * static_cast<float>(s);
      EXPECT_NEAR(h.Sample(0, 0, s), expected, 0.05f) << c.from << " -> " << c.to << " sample " << s;
      EXPECT_NEAR(h.Sample(0, 1, s), expected + 100.0f, 0.05f);
    }
  }
}

TEST(ModulatorHistory, FirstDrawLeavesTheOldestSlotsUnwrittenAndTheCurveSkipsThem) {
  ModulatorHistory h;
  h.Allocate({3, 0});
  const int steps = h.Advance(1.0f, Ramp);
  EXPECT_NEAR(steps, 306, 1);
  EXPECT_TRUE(std::isnan(h.Sample(0, 2, 511)));
  EXPECT_FALSE(std::isnan(h.Sample(0, 0, 0)));
  const auto runs = ModulatorCurveRuns(h, 0, 0, 1.0f);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(static_cast<float>(runs[0].size()), 306.0f, 1.0f);
  EXPECT_FLOAT_EQ(runs[0].front().x, 511.0f);
  EXPECT_NEAR(runs[0].front().y, 1.0f + 0.9f * (1.0f + 5.12f), 1e-3f);
  for (const auto& run : runs)
    for (const glm::vec2& p : run) ASSERT_TRUE(std::isfinite(p.y));
  // A track without keys has nothing to draw.
  EXPECT_EQ(h.Keys(1), 0);
}

TEST(ModulatorHistory, NoTracksAndStuckClocksEndQuickly) {
  ModulatorHistory none;
  none.Allocate({});
  EXPECT_NEAR(none.Advance(5.0f, Ramp), 506, 1);  // 0 to 10.12: steps with nothing to write
  ModulatorHistory far;
  far.Allocate({1});
  // So far out that adding 0.02 no longer changes the float: the step cap ends it.
  EXPECT_LE(far.Advance(3e9f, Ramp), 3 * 512);
}

// ---- tunnel shaders ----

TEST(TunnelShaders, ValidateWithGlslang) {
  if (!testsupport::HaveProgram("glslangValidator")) GTEST_SKIP() << "glslangValidator missing";
  testsupport::TempDir dir;
  for (const char* name : {"shadertoy/simple.vert", "hypnotunnel/hypnotunnel.frag"}) {
    const auto source = testsupport::ReadAll(std::filesystem::path(OXTRELLE_SOURCE_DIR) / "data/scenes" / name);
    const auto file = dir / std::filesystem::path(name).filename();
    testsupport::WriteAll(file, ReplaceVertexAttribNames(std::string(source.begin(), source.end())));
    const auto result = testsupport::RunCommand("glslangValidator '" + file.string() + "'");
    EXPECT_EQ(result.exit_code, 0) << name << "\n" << result.out;
  }
}

}  // namespace
