// The arithmetic of the space-agency and vector-path scenes: the caption tables, the ring
// history behind the planet ribbons, the train steps of the vector-path scene and the
// placement of stars and probe.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "scenes/convolve23/convolve23_logic.h"
#include "scenes/gh22planetribbons/ribbon_history.h"
#include "scenes/gh22probe5solo/probe_placement.h"
#include "scenes/gh22starsystem/star_field.h"
#include "scenes/gh22text/captions.h"

namespace {

TEST(CaptionTables, TextSceneSelectsTheSameRowInBothScenes) {
  const char* quote1 = Convolve23Caption(0).line1;
  const char* quote2 = Convolve23Caption(0).line2;
  struct Row {
    float text_scene;
    const char *gh1, *gh2, *cv1, *cv2;
  };
  const Row rows[] = {
      {-0.9f, "Launch Facility", "Zendrift Space Agency", quote1, quote2},
      {-1.0f, "Placeholder text", "is placeholding", "Placeholder text", "is placeholding"},
      {2.9f, "ELDRAVE", "MIDI-class gas giant", "vorstel", "pexa11"},
      {4.0f, "ELDRAVE", "MIDI-class gas giant", "Placeholder text", "is placeholding"},
      {11.9f, "vorstel quillon pexa11 ubo", "mid to low tier at Harnfest 2023", "Placeholder text",
       "is placeholding"},
      {12.0f, "Placeholder text", "is placeholding", "Placeholder text", "is placeholding"},
      {std::numeric_limits<float>::quiet_NaN(), "Launch Facility", "Zendrift Space Agency", quote1, quote2},
      {3e30f, "Placeholder text", "is placeholding", "Placeholder text", "is placeholding"},
  };
  for (const Row& row : rows) {
    const int32_t index = CaptionIndex(row.text_scene);
    EXPECT_STREQ(Gh22Caption(index).line1, row.gh1) << row.text_scene;
    EXPECT_STREQ(Gh22Caption(index).line2, row.gh2) << row.text_scene;
    EXPECT_STREQ(Convolve23Caption(index).line1, row.cv1) << row.text_scene;
    EXPECT_STREQ(Convolve23Caption(index).line2, row.cv2) << row.text_scene;
  }
  // The quotation opens with a double quotation mark and a comma ends its first half.
  const std::string q1 = quote1, q2 = quote2;
  EXPECT_EQ(q1.front(), '"');
  EXPECT_EQ(q1.back(), ',');
  EXPECT_EQ(q2.front(), ' ');
  EXPECT_EQ(q2.back(), '"');
}

// A sampler whose value is the sample's beat x 100, so a slot tells when it was taken.
const RibbonSampler kBeatSampler = [](float beat, std::vector<float>& values) {
  for (float& v : values) v = beat * 100.0f;
};

TEST(RibbonHistory, StepsForwardAndJumpsBothWays) {
  RibbonHistory h;
  h.Resize(2, 8);  // a ring of 8 slots spans 0.08 beats
  h.Advance(0.035f, kBeatSampler);
  // Three whole steps: slots 2, 3, 4 hold the samples at 0.01, 0.02, 0.03.
  EXPECT_EQ(h.write_position, 3);
  EXPECT_NEAR(h.last_sample_beat, 0.03f, 1e-5f);
  for (int r = 0; r < 2; ++r) {
    EXPECT_NEAR(h.rings[r][2], 1.0f, 1e-3f);
    EXPECT_NEAR(h.rings[r][3], 2.0f, 1e-3f);
    EXPECT_NEAR(h.rings[r][4], 3.0f, 1e-3f);
    EXPECT_EQ(h.rings[r][5], 0.0f);
  }

  // Forward beyond the ring: one sample at the new beat.
  h.Advance(5.0f, kBeatSampler);
  EXPECT_EQ(h.write_position, 4);
  EXPECT_FLOAT_EQ(h.last_sample_beat, 5.0f);
  EXPECT_NEAR(h.rings[0][5], 500.0f, 1e-2f);
  EXPECT_EQ(h.rings[0][6], 0.0f);

  // Back beyond the ring: one sample, a ring's length before the new beat.
  h.Advance(1.0f, kBeatSampler);
  EXPECT_EQ(h.write_position, 3);
  EXPECT_NEAR(h.last_sample_beat, 1.0f, 1e-5f);
  EXPECT_NEAR(h.rings[0][4], 92.0f, 1e-2f);

  // Back within the ring: a sample per step, each a ring's length earlier.
  h.Advance(0.975f, kBeatSampler);
  EXPECT_EQ(h.write_position, 0);
  EXPECT_NEAR(h.last_sample_beat, 0.97f, 1e-5f);
  EXPECT_NEAR(h.rings[1][3], 91.0f, 1e-2f);
  EXPECT_NEAR(h.rings[1][2], 90.0f, 1e-2f);
  EXPECT_NEAR(h.rings[1][1], 89.0f, 1e-2f);

  // Less than a step later: nothing.
  h.Advance(0.979f, kBeatSampler);
  EXPECT_EQ(h.write_position, 0);
}

TEST(RibbonHistory, ResizeKeepsValuesAndAnEmptyRingDoesNothing) {
  RibbonHistory h;
  h.Resize(1, 8);
  for (int i = 0; i < 8; ++i) h.rings[0][i] = static_cast<float>(i + 1);
  h.Resize(1, 4);
  EXPECT_EQ(h.rings[0], (std::vector<float>{1, 2, 3, 4}));
  h.Resize(1, 6);
  EXPECT_EQ(h.rings[0], (std::vector<float>{1, 2, 3, 4, 0, 0}));

  // A sample count of 0 or below: empty rings, no sampling, no strip, no division.
  for (int32_t samples : {0, -5}) {
    h.Resize(1, samples);
    EXPECT_EQ(h.samples(), 0);
    bool sampled = false;
    h.Advance(3.0f, [&](float, std::vector<float>&) { sampled = true; });
    EXPECT_FALSE(sampled);
    RibbonStrip strip;
    BuildRibbonStrip(h.rings[0], h.write_position, 0, RibbonLayout{}, 3.0f, strip);
    EXPECT_TRUE(strip.positions.empty());
  }
}

TEST(RibbonHistory, LevelIsTheLoudestOfTheRibbonsNotesAndNeverNegative) {
  const std::vector<float> values = {-0.5f, 0.25f, 0.75f, -2.0f};
  EXPECT_FLOAT_EQ(RibbonLevel(values, {0, 1}), 0.25f);
  EXPECT_FLOAT_EQ(RibbonLevel(values, {2, 1}), 0.75f);
  EXPECT_FLOAT_EQ(RibbonLevel(values, {0, 3}), 0.0f);
  EXPECT_FLOAT_EQ(RibbonLevel(values, {7, -1}), 0.0f);
}

TEST(RibbonStrip, LaysTheRingAroundThePlanetAndFadesItIn) {
  const std::vector<float> ring = {1, 2, 3, 4};
  RibbonLayout layout;
  layout.inner_radius = 1.2f;
  layout.spacing = 0.1f;
  layout.height_scale = 0.3f;
  layout.ribbon_width = 0.05f;
  layout.ribbon_count = 7;
  RibbonStrip strip;
  BuildRibbonStrip(ring, 1, 2, layout, 0.0f, strip);
  ASSERT_EQ(strip.positions.size(), 8u * 3u);
  ASSERT_EQ(strip.colors.size(), 8u * 4u);
  // The first pair holds slot 2 (after the write position) at angle 2 pi x 1/4.
  const float r0 = 1.2f + 2 * 0.1f, r1 = r0 + 0.05f;
  EXPECT_NEAR(strip.positions[0], r0, 1e-5f);  // sin(pi/2) r0
  EXPECT_NEAR(strip.positions[1], 0.3f * 3.0f, 1e-5f);
  EXPECT_NEAR(strip.positions[2], 0.0f, 1e-5f);
  EXPECT_NEAR(strip.positions[3], r1, 1e-5f);
  // Texture across all ribbons: inner edge of ribbon 2 at 0.2 / 0.65.
  EXPECT_NEAR(strip.texcoords[0], 0.2f / 0.65f, 1e-5f);
  // Oldest first (alpha 1 - (3/4)^8), the slot before the newest last (alpha 1).
  EXPECT_NEAR(strip.colors[3], 1.0f - std::pow(0.75f, 8.0f), 1e-5f);
  EXPECT_NEAR(strip.colors[7 * 4 + 3], 1.0f, 1e-6f);
  EXPECT_NEAR(strip.positions[7 * 3 + 1], 0.3f * 2.0f, 1e-5f);  // slot 1

  // One ribbon of no width: nothing to lay the texture over, no strip.
  layout.ribbon_count = 1;
  layout.ribbon_width = 0.0f;
  BuildRibbonStrip(ring, 1, 0, layout, 0.0f, strip);
  EXPECT_TRUE(strip.positions.empty());
}

TEST(Convolve23Steps, TrainsReplanOncePerSixteenthAndEachSceneHasItsOwnStep) {
  TrainStepper a, b;
  EXPECT_TRUE(a.Advance(1.0));
  EXPECT_FALSE(a.Advance(1.0 + 1.0 / 32.0));  // same sixteenth
  EXPECT_TRUE(a.Advance(1.0 + 1.0 / 16.0));
  EXPECT_EQ(a.last_step(), 17);
  // The other scene has not planned yet, whatever the first one did.
  EXPECT_EQ(b.last_step(), -1);
  EXPECT_TRUE(b.Advance(1.0 + 1.0 / 16.0));
  // Init resets: the next frame plans again even within the same sixteenth.
  a.Reset();
  EXPECT_TRUE(a.Advance(1.0 + 1.0 / 16.0));
  // A beat beyond an int's range saturates instead of wrapping.
  EXPECT_TRUE(a.Advance(1e12));
  EXPECT_EQ(a.last_step(), std::numeric_limits<int32_t>::max());
}

TEST(Convolve23Stars, HeartPointsAndTheirWave) {
  EXPECT_EQ(HeartStarPosition({2.0f, 3.0f, 7.0f}), glm::vec3(30.0f, -1.0f, -25.0f));
  EXPECT_EQ(TrainPathPoint({2.0f, 3.0f, 0.0f}), glm::vec3(2.0f, 0.0f, 3.0f));
  std::vector<float> alphas;
  HeartStarAlphas(8, 1.0, alphas);  // star 0 crests at beats 1, 5, 9, ...
  ASSERT_EQ(alphas.size(), 8u);
  EXPECT_NEAR(alphas[0], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(alphas[4], 1.0f);  // half way round, sin^4 crests too
  EXPECT_FLOAT_EQ(alphas[2], 0.2f);  // at the floor
  HeartStarAlphas(0, 1.0, alphas);
  EXPECT_TRUE(alphas.empty());
}

TEST(StarField, CentresEveryPointSetWithoutNaN) {
  EXPECT_EQ(StarFieldCentre({}), glm::vec3(0.0f));
  EXPECT_TRUE(CentredStars({}).empty());
  // All negative on an axis: the true centre, not one pulled toward 0.
  EXPECT_EQ(StarFieldCentre({{-10, -4, 0}, {-2, -8, 0}}), glm::vec3(-6, -6, 0));
  const StarFieldBox box = StarFieldBounds({{-10, -4, 0}, {-2, -8, 0}});
  EXPECT_EQ(box.min, glm::vec3(-10, -8, 0));
  EXPECT_EQ(box.max, glm::vec3(-2, -4, 0));
  // Points at the edge of float's range: the centre is halved without overflowing.
  const float big = std::numeric_limits<float>::max();
  EXPECT_EQ(StarFieldCentre({{big, 0, 0}, {big, 2, 0}}), glm::vec3(big, 1, 0));
  // A single point becomes the origin; points that are not finite are left out.
  const float inf = std::numeric_limits<float>::infinity();
  const auto stars = CentredStars({{3, 4, 0}, {inf, 0, 0}, {std::nanf(""), 1, 1}});
  ASSERT_EQ(stars.size(), 1u);
  EXPECT_EQ(stars[0], glm::vec3(0.0f));

  std::vector<float> alphas;
  StarTwinkle(500, 12.5f, alphas);
  for (float a : alphas) {
    EXPECT_GE(a, 0.064f - 1e-6f);
    EXPECT_LE(a, 1.0f + 1e-6f);
  }
}

TEST(ProbePlacement, DefaultsAndDegenerateAxes) {
  const glm::mat4 m = ProbeMatrix({5, 5, 5}, 1.0f, {0, 1, 0}, 0.0f);
  EXPECT_EQ(glm::vec3(m[3]), glm::vec3(5, 5, 5));
  // The quarter turn about z takes the model's x to y.
  const glm::vec3 x = glm::vec3(m * glm::vec4(1, 0, 0, 0));
  EXPECT_NEAR(x.x, 0.0f, 1e-6f);
  EXPECT_NEAR(x.y, 1.0f, 1e-6f);
  // An axis of zero length turns nothing and yields no NaN.
  const glm::mat4 z = ProbeMatrix({1, 2, 3}, 2.0f, {0, 0, 0}, 1.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_FALSE(std::isnan(z[c][r]));
  EXPECT_EQ(z, ProbeMatrix({1, 2, 3}, 2.0f, {0, 1, 0}, 0.0f));
  // A non-normalised axis acts as its direction.
  const glm::mat4 a = ProbeMatrix({0, 0, 0}, 1.0f, {0, 3, 0}, 0.7f);
  const glm::mat4 b = ProbeMatrix({0, 0, 0}, 1.0f, {0, 1, 0}, 0.7f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-6f);
}

}  // namespace

// The three drawings of the space-agency and vector-path scenes, read by our SVG reader
// as the scenes read them.
#include <filesystem>

#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/vectorengine/vectorengine.h"

namespace {

class SpaceDrawings : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    for (const char* folder : {"data/scenes/convolve23", "data/scenes/svgtest"}) {
      std::filesystem::create_directories(dir.path() / folder);
      std::filesystem::copy(std::filesystem::path(OXTRELLE_SOURCE_DIR) / folder, dir.path() / folder,
                            std::filesystem::copy_options::recursive);
    }
  }
  void TearDown() override { ResetDataFileService(); }
  testsupport::TempDir dir{true};
  testsupport::ThrowOnFatal fatal_;
};

TEST_F(SpaceDrawings, EveryPathMakesATrainTheHeartRingsThemAndTheStarsFillTheSky) {
  const float aspect = 21.0f / 9.0f;
  VectorEngine paths("data/scenes/convolve23/tombel-middle.svg", aspect);
  ASSERT_GE(paths.paths.size(), 3u);
  for (auto& path : paths.paths) {
    const auto points = path->Tessellate(0.1f);
    // A train needs three distinct points; a short path keeps the boxes few.
    EXPECT_GE(points.size(), 3u);
    EXPECT_LE(points.size(), 400u);
    for (const auto& p : points) EXPECT_LE(glm::length(glm::vec2(p)), 14.0f);
  }

  VectorEngine heart;
  heart.LoadSVG("data/scenes/convolve23/heart.svg", aspect);
  std::vector<glm::vec3> stars;
  for (auto& path : heart.paths)
    for (const auto& p : path->Tessellate(0.3f)) stars.push_back(HeartStarPosition(p));
  EXPECT_GE(stars.size(), 60u);
  // Around the trains (within 10 units of the origin) on the ground below them.
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const auto& s : stars) {
    lo = glm::min(lo, s);
    hi = glm::max(hi, s);
  }
  EXPECT_LT(lo.x, -12.0f);
  EXPECT_GT(hi.x, 12.0f);
  EXPECT_LT(lo.z, -9.0f);
  EXPECT_GT(hi.z, 9.0f);
  EXPECT_LT(glm::length(hi), 25.0f);
  EXPECT_LT(glm::length(lo), 25.0f);

  VectorEngine sky("data/scenes/svgtest/zendrift revizi redraw by skelm_murks inkscape ungrouped.svg", aspect);
  const auto field = CentredStars(sky.GetPoints(7.0f));
  EXPECT_GE(field.size(), 300u);
  EXPECT_LE(field.size(), 3000u);
  for (const auto& s : field) {
    EXPECT_LE(std::fabs(s.x), 560.0f);
    EXPECT_LE(std::fabs(s.y), 320.0f);
    EXPECT_EQ(s.z, 0.0f);
  }
}

}  // namespace
