// The pure sides of the particle emitter and the spectrum train.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "effects/fftrain/fftrain.h"
#include "objects3d/material.h"
#include "objects3d/node_effects/particle_emitter/particle_emitter.h"
#include "objects3d/scene_data.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace {

using NodeEffects::ComputeParticles;
using NodeEffects::ParticleEmitterActive;

bool AllFinite(const std::vector<glm::vec3>& v) {
  for (const auto& p : v) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  return true;
}

TEST(ParticleEmitter, SameBeatSameParticlesWhateverCameBefore) {
  ParticleEmitterSettings s;
  s.numParticles = 2000;
  s.gravity = 3.0f;
  s.centering = 2.0f;
  std::mt19937 g1, g2;
  std::vector<glm::vec3> p1, p2;
  std::vector<glm::vec4> a1, a2;
  ASSERT_EQ(ComputeParticles(s, 17.25f, g1, p1, a1), 2000u);
  ComputeParticles(s, 3.0f, g2, p2, a2);  // a jump elsewhere first
  ASSERT_EQ(ComputeParticles(s, 17.25f, g2, p2, a2), 2000u);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(a1, a2);
  EXPECT_TRUE(AllFinite(p1));

  // Particles under way lie on their trip: life in [0, 1), within reach of the target disc.
  const float reach = glm::length(s.target - s.source) / std::cos(s.angle * 0.017453292f) + 1.0f;
  int moving = 0;
  for (size_t i = 0; i < p1.size(); ++i) {
    EXPECT_GE(a1[i].y, 0.0f);
    EXPECT_LE(a1[i].y, 1.0f);
    if (a1[i].y < 1.0f) {
      ++moving;
      EXPECT_LT(glm::length(p1[i] - s.source), reach + 5.0f);
    }
  }
  EXPECT_GT(moving, 1000);
  // Another seed gives another stream.
  s.seed = 7;
  ComputeParticles(s, 17.25f, g2, p2, a2);
  EXPECT_NE(p1, p2);
}

// A stream keeps its paths between draws; whatever the settings went through before, a
// draw must give what paths made afresh for its settings give.
TEST(ParticleEmitter, KeptPathsFollowEveryChangeOfTheSettings) {
  ParticleEmitterSettings base;
  base.numParticles = 1500;
  base.target = glm::vec3(0, -90, 0);
  base.velMin = 3.5f;
  base.velMax = 29.5f;
  base.gravity = 2.0f;
  base.centering = 0.7f;
  struct Step {
    const char* label;
    std::function<void(ParticleEmitterSettings&)> edit;
  };
  const std::vector<Step> steps = {
      {"first draw", [](ParticleEmitterSettings&) {}},
      {"more particles", [](ParticleEmitterSettings& s) { s.numParticles = 2600; }},
      {"fewer", [](ParticleEmitterSettings& s) { s.numParticles = 700; }},
      {"more again", [](ParticleEmitterSettings& s) { s.numParticles = 3000; }},
      {"target moves", [](ParticleEmitterSettings& s) { s.target.y = -60.0f; }},
      {"source moves", [](ParticleEmitterSettings& s) { s.source.x = 1.5f; }},
      {"wider cone", [](ParticleEmitterSettings& s) { s.angle = 35.0f; }},
      {"speeds", [](ParticleEmitterSettings& s) { s.velMin = 1.0f; s.velMax = 8.0f; }},
      {"gravity and centering", [](ParticleEmitterSettings& s) { s.gravity = 0.3f; s.centering = 0.0f; }},
      {"other seed", [](ParticleEmitterSettings& s) { s.seed = 4281; }},
      {"seed back, more", [](ParticleEmitterSettings& s) { s.seed = 324873; s.numParticles = 3500; }},
      {"unusable", [](ParticleEmitterSettings& s) { s.velMax = 0.0f; }},
      {"usable again", [](ParticleEmitterSettings& s) { s.velMax = 20.0f; }},
  };
  NodeEffects::ParticlePaths kept;
  std::mt19937 kept_generator, fresh_generator;
  std::vector<glm::vec3> p1, p2;
  std::vector<glm::vec4> a1, a2;
  ParticleEmitterSettings s = base;
  float beat = 40.0f;
  for (const Step& step : steps) {
    step.edit(s);
    beat += 3.7f;
    const size_t count = kept.Fit(s, kept_generator);
    const size_t n = NodeEffects::PlaceParticles(s, kept, count, beat, nullptr, p1, a1);
    EXPECT_EQ(n, ComputeParticles(s, beat, fresh_generator, p2, a2)) << step.label;
    EXPECT_TRUE(p1 == p2) << step.label;
    EXPECT_TRUE(a1 == a2) << step.label;
  }
}

TEST(ParticleEmitter, DrawsOnlyWithinItsBeats) {
  ParticleEmitterSettings s;
  s.startBeat = 4.0f;
  s.endBeat = 8.0f;
  EXPECT_FALSE(ParticleEmitterActive(s, 3.99f));
  EXPECT_TRUE(ParticleEmitterActive(s, 4.0f));
  EXPECT_TRUE(ParticleEmitterActive(s, 8.0f));
  EXPECT_FALSE(ParticleEmitterActive(s, 8.01f));
  EXPECT_FALSE(ParticleEmitterActive(s, std::nanf("")));
}

// Settings with no defined direction or speed give no particles instead of NaN positions,
// and a count from a negative value is held to the cap instead of a huge allocation.
TEST(ParticleEmitter, UnusableSettingsAreSkippedAndCountsCapped) {
  std::mt19937 g;
  std::vector<glm::vec3> p;
  std::vector<glm::vec4> a;
  struct Row {
    const char* label;
    std::function<void(ParticleEmitterSettings&)> edit;
  };
  const std::vector<Row> rows = {
      {"source equals target", [](ParticleEmitterSettings& s) { s.target = s.source = glm::vec3(1, 2, 3); }},
      {"zero maximum speed", [](ParticleEmitterSettings& s) { s.velMax = 0.0f; }},
      {"negative maximum speed", [](ParticleEmitterSettings& s) { s.velMax = -2.0f; }},
      {"NaN angle", [](ParticleEmitterSettings& s) { s.angle = std::nanf(""); }},
      {"infinite target", [](ParticleEmitterSettings& s) { s.target.x = INFINITY; }},
  };
  for (const Row& r : rows) {
    ParticleEmitterSettings s;
    r.edit(s);
    EXPECT_EQ(ComputeParticles(s, 10.0f, g, p, a), 0u) << r.label;
    EXPECT_TRUE(p.empty()) << r.label;
  }
  ParticleEmitterSettings s;
  s.numParticles = static_cast<uint64_t>(int64_t{-1});
  EXPECT_EQ(ComputeParticles(s, 10.0f, g, p, a), NodeEffects::kMaxEmitterParticles);
  EXPECT_TRUE(AllFinite(p));
  // The direction straight along an axis (no perpendicular from some cone samples).
  s = ParticleEmitterSettings{};
  s.target = glm::vec3(0, 0, -20);
  s.angle = 0.0f;
  s.numParticles = 500;
  ComputeParticles(s, 50.0f, g, p, a);
  EXPECT_TRUE(AllFinite(p));
}

TEST(FFTrainBands, EdgesCountsAndRows) {
  const auto edges = Effects::FFTrainBandEdges(16);
  ASSERT_EQ(edges.size(), 17u);
  EXPECT_EQ(edges[0], 0);
  EXPECT_EQ(edges[1], 1);  // band 0: bin 0 alone
  EXPECT_EQ(edges[2], 2);  // band 1: bin 1
  EXPECT_EQ(edges[16], 1024);
  for (size_t i = 1; i < edges.size(); ++i) EXPECT_GT(edges[i], edges[i - 1]);
  // Fewer than two bands would divide by zero: held to two, which still span every bin.
  for (int bands : {-5, 0, 1}) EXPECT_EQ(Effects::FFTrainBandEdges(bands), Effects::FFTrainBandEdges(2));

  int max_boxes = 0;
  Effects::FFTrainBandParams p;
  const auto silent = Effects::FFTrainBandCounts(std::vector<float>(1024, 0.0f), p, 10.0f, max_boxes);
  EXPECT_EQ(silent, std::vector<int>(16, 1));  // ceil(1.025 / 2.05)
  EXPECT_EQ(max_boxes, 1);
  std::vector<float> loud(1024, 0.0f);
  loud[0] = 1000.0f;
  const auto counts = Effects::FFTrainBandCounts(loud, p, 10.0f, max_boxes);
  EXPECT_EQ(counts[0], 49);  // min(huge, 99) + 1.025 = 100.025, / 2.05 = 48.8 -> 49
  EXPECT_EQ(max_boxes, 49);
  // A spacing of zero, or a NaN one, does not make unbounded columns.
  p.spacing = 0.0f;
  for (int c : Effects::FFTrainBandCounts(loud, p, 10.0f, max_boxes)) EXPECT_LE(c, Effects::kFFTrainMaxColumnBoxes);
  p.spacing = std::nanf("");
  for (int c : Effects::FFTrainBandCounts(loud, p, 10.0f, max_boxes)) EXPECT_LE(c, Effects::kFFTrainMaxColumnBoxes);

  EXPECT_EQ(Effects::FFTrainRowCount(64, 64), 65);
  EXPECT_EQ(Effects::FFTrainRowCount(100, 64), 65);
  EXPECT_EQ(Effects::FFTrainRowCount(10, 64), 11);
  EXPECT_EQ(Effects::FFTrainRowCount(-1, 64), 0);
  EXPECT_EQ(Effects::FFTrainRowCount(5, -3), 1);

  EXPECT_EQ(Effects::FFTrainSnapshotCount(false, 8, 208333.0), 1);  // the silent clock
  EXPECT_EQ(Effects::FFTrainSnapshotCount(true, 8, 375.0), 3001);   // 3 minutes at 125 bpm
  EXPECT_EQ(Effects::FFTrainSnapshotCount(true, 8, 0.0), 1);        // a song of length 0
  EXPECT_EQ(Effects::FFTrainSnapshotCount(true, 64, 1e9), Effects::kFFTrainMaxSnapshots);
}

TEST(FFTrainPath, TangentTable) {
  testsupport::ThrowOnFatal fatal;
  const float half_pi = 1.5707964f;
  struct Row {
    std::vector<glm::vec3> points;
    size_t kept;
    float angle;
  } rows[] = {
      {{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, 3, 0.0f},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 3, half_pi},
      {{{0, 0, 0}, {-1, 0, 0}, {-2, 0, 0}}, 3, -half_pi},
      {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 3, half_pi},
      {{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, 3, 0.0f},  // straight up: no 0 / 0
  };
  for (auto& r : rows) {
    const auto angles = Effects::calculateFollowTangents(r.points);
    ASSERT_EQ(angles.size(), r.kept);
    EXPECT_EQ(r.points.size(), r.kept);
    for (float a : angles) EXPECT_NEAR(a, r.angle, 1e-6);
  }
  std::vector<glm::vec3> none;
  EXPECT_TRUE(Effects::calculateFollowTangents(none).empty());
  std::vector<glm::vec3> two{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(testsupport::FatalMessage([&] { Effects::calculateFollowTangents(two); }),
            "Please provide 0 or at least 3 points for FFTrain to follow, 2 provided");
}

class FFTrainFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    CreateSystemConfig(8, DataFileModeLoose);
    Config().musicFile.clear();
    music = std::make_unique<Music>();
    Effects::ResetFFTrainSharedState();
  }
  void TearDown() override {
    Effects::ResetFFTrainSharedState();
    music.reset();
    ResetDataFileService();
  }
  // Tracks as constants; init then finds them open.
  void Tracks(std::map<std::string, float> values) {
    std::map<std::string, float> all = {
        {"fftrEnable", 1},       {"fftrSnapsPerBeat", 8}, {"fftrMultiplier", 2},  {"fftrCeiling", 99},
        {"fftrScale", 0.01f},    {"fftrBands", 16},       {"fftrRows", 64},       {"fftrSpacing", 2.05f},
        {"fftrFallOff", 2},      {"fftrSensitivity", 50}, {"fftrBoxScale", 0.1f}, {"fftrBoxEmission", 0.4f},
        {"fftrXoffset", 0},      {"fftrZoffset", 80},     {"fftrMoving", 1},      {"fftrFloor", 1},
        {"fftrAngle", 0},        {"fftrBaseLight", 0},    {"fftrLowHue", 225},    {"fftrLowSat", 100},
        {"fftrLowLight", 16},    {"fftrHighHue", 180},    {"fftrHighSat", 36},    {"fftrHighLight", 100},
        {"fftrColorRange", 12},  {"fftrMetallic", 0.1f},  {"fftrRoughness", 0.5f}, {"fftrYOffsetPerRow", 0.01f}};
    for (const auto& [k, v] : values) all[k] = v;
    for (const auto& [k, v] : all) music->open_sync_track(k, v, false);
  }
  testsupport::TempDir dir{true};
  testsupport::ThrowOnFatal fatal;
  std::unique_ptr<Music> music;
  SceneNode node{"box", 1};
  Material material;
};

TEST_F(FFTrainFixture, SilentClockTrackLayout) {
  Tracks({{"fftrYOffsetPerRow", 0.0f}});
  Effects::FFTrain train;
  EXPECT_EQ(testsupport::FatalMessage([&] { train.render(0.0); }),
            "FFTrain::render() called without having called init() first");
  train.init(music.get(), &node, &material, {});
  // One zero snapshot for the silent clock, not a table for the 28-hour silent song.
  EXPECT_EQ(Effects::FFTrainSharedState().snapshots.size(), 1u);
  train.render(10.0);  // snapshot index 80: 65 rows of 16 one-box columns
  EXPECT_EQ(Effects::FFTrainSharedState().rows.size(), 65u);
  ASSERT_EQ(node.matrices.size(), 65u * 16u);
  EXPECT_EQ(material.instance_base_colors.size(), node.matrices.size());
  EXPECT_EQ(material.instance_emission_colors.size(), node.matrices.size());
  EXPECT_FLOAT_EQ(material.roughness_factor, 0.5f);
  // Rows one spacing apart along -z before the box scale: 2.05 x 0.1 in the world.
  const glm::vec3 first(node.matrices[0][3]);
  const glm::vec3 next_row(node.matrices[16][3]);
  EXPECT_NEAR(first.z - next_row.z, 0.205f, 1e-4);
  EXPECT_NEAR(first.y, next_row.y, 1e-6);
  // Columns side by side across x, centred.
  EXPECT_NEAR(glm::vec3(node.matrices[0][3]).x, -7.5f * 0.205f, 1e-4);

  // Floor off: the single box of each column is level 0, so nothing remains: no
  // placement and no colour.
  music = std::make_unique<Music>();
  Tracks({{"fftrFloor", 0.0f}});
  train.music = music.get();
  train.render(10.0);
  EXPECT_TRUE(node.matrices.empty());
  EXPECT_TRUE(material.instance_base_colors.empty());
  EXPECT_TRUE(material.instance_emission_colors.empty());
  // Boxes again.
  music = std::make_unique<Music>();
  Tracks({});
  train.music = music.get();
  train.render(10.0);
  EXPECT_EQ(node.matrices.size(), 65u * 16u);
  EXPECT_EQ(material.instance_base_colors.size(), node.matrices.size());
}

// Two trains on one node: the first clears and has no box, the second adds its boxes.
// Placements and colours stay one for one.
TEST_F(FFTrainFixture, TrainsSharingANodeKeepPlacementsAndColoursTogether) {
  Tracks({});
  Effects::FFTrain empty_train, full_train;
  empty_train.init(music.get(), &node, &material, {});
  full_train.init(music.get(), &node, &material, {});
  full_train.clear = false;
  empty_train.render(-4.0);  // before the song: nothing yet
  EXPECT_TRUE(node.matrices.empty());
  full_train.render(10.0);
  EXPECT_EQ(node.matrices.size(), 65u * 16u);
  EXPECT_EQ(material.instance_base_colors.size(), node.matrices.size());
  EXPECT_EQ(material.instance_emission_colors.size(), node.matrices.size());
}

TEST_F(FFTrainFixture, HiddenWhenDisabledAndPathLayouts) {
  Tracks({{"fftrEnable", 0.0f}});
  Effects::FFTrain train;
  train.init(music.get(), &node, &material, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  node.matrices.assign(2, glm::mat4(1.0f));
  train.render(1.0);
  EXPECT_FALSE(node.visible);
  EXPECT_FALSE(node.enabled);
  EXPECT_EQ(node.matrices.size(), 2u);  // left as it was

  // A growing train at beat 0 shows only the first point's columns.
  music = std::make_unique<Music>();
  Tracks({{"fftrMoving", 0.0f}});
  train.music = music.get();
  train.render(0.0);
  EXPECT_EQ(node.matrices.size(), 16u);
  EXPECT_EQ(train.point_bands.size(), 4u);
  // Later in the song more points, never more than there are.
  train.render(music->get_length_beats());
  EXPECT_EQ(node.matrices.size(), 4u * 16u);
}

}  // namespace
