// The maths of production 7's scenes without a window: key sets of the keyboard, the
// spectrum train's bands and boxes, the box fire, the stage placements, the typed text,
// the credits' caption rule and the picture's fit in the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "scenes/imagedisplay/imagedisplay.h"
#include "scenes/qrttrain/qrt_layout.h"
#include "scenes/qrttrain/qrttrain.h"
#include "scenes/um20text/um20text.h"
#include "support/test_support.h"
#include "util/music/note_data.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

glm::vec3 Translation(const glm::mat4& m) { return glm::vec3(m[3]); }

TEST(RecyclingKeyboard, KeySetsPartitionTheKeysByShape) {
  EXPECT_EQ(qrt::KeySet(0).size(), 20u);
  EXPECT_EQ(qrt::KeySet(1).size(), 25u);
  EXPECT_EQ(qrt::KeySet(2).size(), 15u);
  EXPECT_EQ(qrt::KeySet(3), std::vector<int>{60});
  std::set<int> seen;
  for (int set = 0; set < 4; ++set) {
    for (size_t i = 0; i < qrt::KeySet(set).size(); ++i) {
      const int key = qrt::KeySet(set)[i];
      EXPECT_TRUE(seen.insert(key).second) << key;
      const auto found = qrt::FindKeySet(key);
      ASSERT_TRUE(found) << key;
      EXPECT_EQ(found->first, set);
      EXPECT_EQ(found->second, static_cast<int>(i));
    }
  }
  EXPECT_EQ(seen.size(), 61u);
}

TEST(RecyclingKeyboard, FindKeySetGivesSetAndPositionAndNothingOutsideTheKeyboard) {
  struct Case {
    int key, set, position;
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 2, 0}, Case{4, 0, 1}, Case{12, 0, 4},
                       Case{59, 0, 19}, Case{58, 1, 24}, Case{57, 2, 14}, Case{60, 3, 0}}) {
    const auto found = qrt::FindKeySet(c.key);
    ASSERT_TRUE(found) << c.key;
    EXPECT_EQ(*found, std::make_pair(c.set, c.position)) << c.key;
  }
  // MIDI notes below 48 and above 108 give keys outside 0..60.
  for (int key : {-1, -48, 61, 79, 1000}) EXPECT_FALSE(qrt::FindKeySet(key)) << key;
  EXPECT_EQ(qrt::KeyGlow(0.5f), glm::vec3(1.5f, 0.5f, 0.5f));
}

TEST(RecyclingKeyboard, NotesLightTheirKeySetsEntries) {
  std::vector<glm::vec3> sets[4];
  for (int set = 0; set < 4; ++set) sets[set].assign(qrt::KeySet(set).size(), glm::vec3(-1.0f));
  std::vector<glm::vec3>* const lists[4] = {&sets[0], &sets[1], &sets[2], &sets[3]};
  std::set<int> reported;
  // MIDI 48 is key 0, 108 the top key; 49 the first black key, 105 inner white key 57;
  // 47 lies below the keyboard and is passed over.
  qrt::LightKeys({48, 108, 49, 105, 47}, {0.5f, 1.0f, 0.25f, 0.0f, 1.0f}, lists, reported);
  struct Case {
    int set, position;
    glm::vec3 glow;
  };
  for (const Case c : {Case{0, 0, {1.5f, 0.5f, 0.5f}}, Case{3, 0, {3, 1, 1}}, Case{1, 0, {0.75f, 0.25f, 0.25f}},
                       Case{2, 14, {0, 0, 0}}, Case{0, 1, glm::vec3(-1.0f)}}) {
    EXPECT_EQ(sets[c.set][static_cast<size_t>(c.position)], c.glow) << c.set << " " << c.position;
  }
  EXPECT_EQ(reported, std::set<int>{-1});
  // A repeated key: the last value wins.
  qrt::LightKeys({60, 60}, {0.2f, 0.1f}, lists, reported);
  EXPECT_EQ(sets[0][4], qrt::KeyGlow(0.1f));

  // A note above the top key is beyond every set: the run ends with the keyboard's error.
  for (uint8_t above : {uint8_t{109}, uint8_t{127}}) {
    try {
      qrt::LightKeys({48, above}, {1.0f, 1.0f}, lists, reported);
      ADD_FAILURE() << "no error for note " << int(above);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Halp key sets");
    }
  }
}

TEST(RecyclingKeyboard, NoteDataWithoutTheLeadTrackEndsTheRun) {
  NoteData notes;
  notes.tracks.resize(qrt::kLeadTrack);
  const std::string message = testsupport::FatalMessage([&] { qrt::RequireLeadTrack(&notes); });
  EXPECT_NE(message.find("track 14"), std::string::npos) << message;
  notes.tracks.resize(qrt::kLeadTrack + 1);
  qrt::RequireLeadTrack(&notes);
  qrt::RequireLeadTrack(nullptr);  // no note data: a keyboard that never glows
}

TEST(RecyclingKeyboard, NumberedNodeNames) {
  EXPECT_EQ(qrt::FormatKeyNodeName("keyboard-Knob_", 3, 9, 11),
            (std::vector<std::string>{"keyboard-Knob_009", "keyboard-Knob_010", "keyboard-Knob_011"}));
  EXPECT_EQ(qrt::FormatKeyNodeName("keyboard-Key_", 2, 60, 60), std::vector<std::string>{"keyboard-Key_60"});
  EXPECT_TRUE(qrt::FormatKeyNodeName("x", 2, 5, 4).empty());
}

TEST(RecyclingSpectrum, BandEdgesAndSnapshotCount) {
  // Upper edge of band j: int(2^(10 j / (B - 1))), at least one bin past the last edge.
  struct Case {
    int bands;
    std::vector<int> edges;
  };
  for (const Case& c : {Case{1, {0, 1}}, Case{0, {0}}, Case{-5, {0}}, Case{2, {0, 1, 1024}}, Case{3, {0, 1, 32, 1024}},
                        Case{16, {0, 1, 2, 3, 4, 6, 10, 16, 25, 40, 64, 101, 161, 256, 406, 645, 1024}}}) {
    EXPECT_EQ(qrt::SpectrumBandEdges(c.bands), c.edges) << c.bands;
  }
  for (int bands : {2, 16, 64, 100000}) {
    const std::vector<int> e = qrt::SpectrumBandEdges(bands);
    const size_t expected = static_cast<size_t>(std::min(bands, qrt::kMaxBands)) + 1;
    ASSERT_EQ(e.size(), expected) << bands;
    EXPECT_EQ(e.front(), 0);
    EXPECT_EQ(e.back(), 1024) << bands;
    for (size_t i = 1; i < e.size(); ++i) EXPECT_LE(e[i - 1], e[i]);
  }
  // 384 beats at 140 a minute, 16 snapshots a beat and one more.
  EXPECT_EQ(qrt::SpectrumSnapshotCount(false, 384 * 60.0 / 140.0, 140.0), 6145);
  // The silent clock's "song" of 99999 seconds must not size the table.
  EXPECT_EQ(qrt::SpectrumSnapshotCount(true, 99999.999, 140.0), 0);
  EXPECT_EQ(qrt::SpectrumSnapshotCount(false, 99999.999, 140.0), qrt::kMaxSnapshots);
  EXPECT_EQ(qrt::SpectrumSnapshotCount(false, std::nan(""), 140.0), 0);
}

// Silence for every row, with the snapshot indices asked for recorded.
struct Recorder {
  std::vector<int64_t> indices;
  std::function<const float*(int, int64_t)> Silent() {
    return [this](int, int64_t index) -> const float* {
      indices.push_back(index);
      return nullptr;
    };
  }
};

TEST(RecyclingSpectrum, RowsComeFromTheNewestSnapshotsAndNeverFromSnapshotZero) {
  qrt::SpectrumParams p;
  qrt::BoxList boxes;
  for (int64_t newest : {-3, 0}) {
    Recorder r;
    qrt::LayoutSpectrum(p, newest, r.Silent(), boxes);
    EXPECT_TRUE(boxes.matrices.empty()) << newest;
    EXPECT_TRUE(r.indices.empty());
  }
  Recorder early;
  qrt::LayoutSpectrum(p, 3, early.Silent(), boxes);
  EXPECT_EQ(early.indices, (std::vector<int64_t>{3, 2, 1}));
  // Silence in voxel mode: one bottom box a band and row, coloured like the others.
  EXPECT_EQ(boxes.matrices.size(), 3u * 16);
  EXPECT_EQ(boxes.base.size(), boxes.matrices.size());
  EXPECT_EQ(boxes.emission.size(), boxes.matrices.size());

  Recorder later;
  p.rows = 4;
  qrt::LayoutSpectrum(p, 100, later.Silent(), boxes);
  EXPECT_EQ(later.indices, (std::vector<int64_t>{100, 99, 98, 97}));
  // Moving rows sit at their absolute place; fixed rows keep the front at -z offset.
  EXPECT_FLOAT_EQ(Translation(boxes.matrices.front()).z, (100 * 2.05f - 80.0f) * 0.1f);
  p.moving = false;
  qrt::LayoutSpectrum(p, 100, later.Silent(), boxes);
  EXPECT_FLOAT_EQ(Translation(boxes.matrices.front()).z, -80.0f * 0.1f);
}

TEST(RecyclingSpectrum, LevelIsCutAtTheCeilingBeforeTheStackGrows) {
  std::vector<float> loud(1024, 1000.0f);
  qrt::SpectrumParams p;
  p.bands = 2;
  p.rows = 1;
  qrt::BoxList boxes;
  qrt::LayoutSpectrum(p, 5, [&](int, int64_t) { return loud.data(); }, boxes);
  // Ceiling 8 plus 50 % of a spacing of 2.05: ceil(9.025 / 2.05) = 5 boxes a band.
  ASSERT_EQ(boxes.matrices.size(), 10u);
  EXPECT_FLOAT_EQ(Translation(boxes.matrices[4]).y, 4 * 2.05f * 0.1f);
  // The stack's colour runs from the bottom colour to the top one.
  EXPECT_NE(boxes.base[0], boxes.base[4]);

  p.voxelize = false;
  qrt::LayoutSpectrum(p, 5, [&](int, int64_t) { return loud.data(); }, boxes);
  ASSERT_EQ(boxes.matrices.size(), 2u);
  EXPECT_FLOAT_EQ(Translation(boxes.matrices[0]).y, 8.0f * 0.1f);
  EXPECT_EQ(boxes.base[0], glm::vec4(0, 1, 1, 1));
}

TEST(RecyclingSpectrum, LevelOfABandAndItsFallOffWithAge) {
  // Every bin at 1: a band's level grows with its bin count n as n / (n x scale + 1), so
  // the three log-spaced bands of 1, 31 and 992 bins stand apart (a split of 341 bins
  // each would not).
  std::vector<float> ones(1024, 1.0f);
  qrt::SpectrumParams p;
  p.bands = 3;
  p.rows = 3;
  p.voxelize = false;
  p.moving = false;
  p.box_scale = 1.0f;
  p.ceiling = 1e9f;
  struct Case {
    float fall_off;
    int row;
    float gain;
  };
  for (const Case c : {Case{2, 0, 10.0f}, Case{2, 1, 9.8f}, Case{2, 2, 9.604f}, Case{50, 1, 5.0f}, Case{50, 2, 2.5f},
                       Case{100, 1, 0.0f}}) {
    p.fall_off = c.fall_off;
    qrt::BoxList boxes;
    qrt::LayoutSpectrum(p, 10, [&](int, int64_t) { return ones.data(); }, boxes);
    ASSERT_EQ(boxes.matrices.size(), 9u);
    int band = 0;
    for (const float n : {1.0f, 31.0f, 992.0f}) {
      const glm::vec3 at = Translation(boxes.matrices[static_cast<size_t>(c.row * 3 + band)]);
      EXPECT_NEAR(at.y, n / (n * 0.01f + 1.0f) * 4.0f * c.gain, 1e-3f * n) << c.fall_off << " " << c.row << " " << band;
      EXPECT_FLOAT_EQ(at.x, (band - 1) * 2.05f);
      EXPECT_FLOAT_EQ(at.z, -c.row * 2.05f - 80.0f);
      ++band;
    }
  }
}

TEST(RecyclingSpectrum, StackColoursRunFromTheLowColourToTheHighOne) {
  std::vector<float> loud(1024, 1000.0f);
  qrt::SpectrumParams p;
  p.bands = 1;
  p.rows = 1;
  p.spacing = 1.0f;
  p.sensitivity = 0.0f;
  p.ceiling = 4.5f;  // five boxes: 4.5 spacings
  p.base_light = 0.25f;
  p.low = {0.0f, 1.0f, 0.5f};                 // red
  p.high = {240.0f / 360.0f, 0.5f, 0.3f};     // a dim, greyish blue
  p.colour_range = 2.0f;
  p.emission = 0.5f;
  qrt::BoxList boxes;
  qrt::LayoutSpectrum(p, 1, [&](int, int64_t) { return loud.data(); }, boxes);
  ASSERT_EQ(boxes.matrices.size(), 5u);
  // The bottom box: low hue and saturation at the base lightness; then the mix weight
  // (m - 1) / range, held at 1, on hue, saturation and lightness alike.
  const glm::vec3 expected[5] = {{0.5f, 0, 0}, {1, 0, 0}, {0.1f, 0.7f, 0.1f}, {0.15f, 0.15f, 0.45f},
                                 {0.15f, 0.15f, 0.45f}};
  for (size_t m = 0; m < 5; ++m) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(boxes.base[m][i], expected[m][i], 1e-5f) << m;
      EXPECT_NEAR(boxes.emission[m][i], expected[m][i] * 0.5f, 1e-5f) << m;
    }
    EXPECT_EQ(boxes.base[m].a, 1.0f);
  }
}

TEST(RecyclingSpectrum, NoBandsBelowHalfABand) {
  std::vector<float> loud(1024, 1000.0f);
  for (int bands : {0, -1}) {
    qrt::SpectrumParams p;
    p.bands = bands;
    qrt::BoxList boxes;
    qrt::LayoutSpectrum(p, 100, [&](int, int64_t) { return loud.data(); }, boxes);
    EXPECT_TRUE(boxes.matrices.empty()) << bands;
  }
}

TEST(RecyclingSpectrum, DegenerateTracksStayBoundedAndFinite) {
  std::vector<float> loud(1024, 1e30f);
  auto spectrum = [&](int, int64_t) { return loud.data(); };
  qrt::BoxList boxes;
  struct Case {
    const char* what;
    float spacing, scale, ceiling, colour_range;
    int bands, rows;
  };
  for (const Case c : {Case{"no spacing", 0.0f, 0.01f, 8, 7, 16, 8}, Case{"negative spacing", -2.0f, 0.01f, 8, 7, 16, 8},
                       Case{"spacing NaN", kNaN, 0.01f, 8, 7, 16, 8}, Case{"scale makes 0 / 0", 2.05f, -1.0f, 8, 7, 2, 8},
                       Case{"no ceiling", 2.05f, 0.01f, kInf, 0, 16, 8},
                       Case{"huge grid", 0.001f, 0.01f, 1e9f, 7, 100000, 100000}}) {
    qrt::SpectrumParams p;
    p.spacing = c.spacing;
    p.scale = c.scale;
    p.ceiling = c.ceiling;
    p.colour_range = c.colour_range;
    p.bands = c.bands;
    p.rows = c.rows;
    qrt::LayoutSpectrum(p, 1000, spectrum, boxes);
    EXPECT_LE(boxes.matrices.size(), qrt::kMaxSpectrumBoxes) << c.what;
    EXPECT_EQ(boxes.base.size(), boxes.matrices.size()) << c.what;
    for (size_t i = 0; i < boxes.matrices.size(); ++i) {
      ASSERT_TRUE(qrt::Finite(boxes.matrices[i])) << c.what;
      ASSERT_TRUE(std::isfinite(boxes.base[i].r) && std::isfinite(boxes.emission[i].g)) << c.what;
    }
  }
  qrt::SpectrumParams p;
  p.spacing = 0.0f;
  p.rows = 1;
  qrt::LayoutSpectrum(p, 5, spectrum, boxes);
  EXPECT_EQ(boxes.matrices.size(), 16u) << "without a spacing each band is one box";
}

TEST(RecyclingFire, ColourRamp) {
  struct Case {
    float x;
    glm::vec4 base;
    glm::vec3 emission;
  };
  for (const Case c : {Case{0.0f, {0, 0, 0, 1}, {0, 0, 0}}, Case{0.02f, {0, 0, 0, 1}, {0, 0, 0}},
                       Case{0.05f, {1, 0, 0, 1}, {0.3f, 0, 0}}, Case{0.4f, {1, 1, 0, 1}, {0.7f, 0.7f, 0}},
                       Case{0.7f, {1, 1, 0.5f, 1}, {0.85f, 0.85f, 0.5f}}, Case{1.0f, {1, 1, 1, 1}, {1, 1, 1}}}) {
    const qrt::FireColour f = qrt::GetFireColour(c.x);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.base[i], c.base[i], 1e-5f) << c.x;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.emission[i], c.emission[i], 1e-5f) << c.x;
  }
}

TEST(RecyclingFire, BoxesCopyTheLitCells) {
  uint8_t cells[50][80];
  std::memset(cells, 0, sizeof cells);
  cells[10][40] = 255;  // hottest: on the grid, no spread
  cells[20][50] = 13;   // just above red: raised and splayed
  cells[49][0] = 255;   // the bottom row is not used
  qrt::FireParams p;
  p.position = {1, 2, 3};
  qrt::BoxList boxes;
  qrt::LayoutFire(cells, p, boxes);
  ASSERT_EQ(boxes.matrices.size(), 2u);
  const float s = 0.015f;
  EXPECT_FLOAT_EQ(boxes.matrices[0][0][0], s);
  const glm::vec3 hot = Translation(boxes.matrices[0]);
  EXPECT_NEAR(hot.x, 1.0f, 1e-5f);
  EXPECT_NEAR(hot.y, (39 * 2.1f - 1.0f) * s + 2.0f, 1e-5f);
  EXPECT_NEAR(hot.z, 3.0f, 1e-5f);
  EXPECT_EQ(boxes.base[0], glm::vec4(1, 1, 1, 1));
  const glm::vec3 weak = Translation(boxes.matrices[1]);
  const float w = std::pow(1.0f - 13.0f / 255.0f, 4.0f), a = w * 29.0f;
  EXPECT_NEAR(weak.y, (29 * 2.1f + a - 1.0f) * s + 2.0f, 1e-4f);
  EXPECT_NEAR(weak.x, (a * 0.02f + 2.1f) * 10 * s + 1.0f, 1e-4f);
  EXPECT_NEAR(weak.z, w * -2.0f * 29 * s + 3.0f, 1e-4f);

  // A scale of zero or one that is not a number leaves no box instead of infinite ones.
  for (float scale : {0.0f, kNaN, kInf}) {
    p.scale = scale;
    qrt::LayoutFire(cells, p, boxes);
    EXPECT_TRUE(boxes.matrices.empty()) << scale;
  }
}

TEST(RecyclingStage, ClownsBinsAndStarsWithEmptyAndCappedCounts) {
  const glm::vec3 centre(3.9f, 0, 0);
  // 2.5 clowns along x are three, offset by (a - 1.25 + 0.5) steps of 5 from the centre;
  // 2 along z are two, half a step either side.
  const auto clowns = qrt::ClownPlacements(2.5f, 2.0f, 5.0f, centre, 0.7f, 0.1f, 0.0f);
  ASSERT_EQ(clowns.size(), 6u);
  const float xs[3] = {-3.75f, 1.25f, 6.25f}, zs[2] = {-2.5f, 2.5f};
  for (size_t i = 0; i < clowns.size(); ++i) {
    EXPECT_NEAR(Translation(clowns[i]).x, 3.9f + xs[i / 2], 1e-5f) << i;
    EXPECT_NEAR(Translation(clowns[i]).z, zs[i % 2], 1e-5f) << i;
    EXPECT_FLOAT_EQ(Translation(clowns[i]).y, 0.7f);
  }
  for (float n : {0.0f, -2.0f, kNaN}) EXPECT_TRUE(qrt::ClownPlacements(n, 1, 5, centre, 0, 1, 0).empty()) << n;
  EXPECT_EQ(qrt::ClownPlacements(1e30f, 1e30f, 5, centre, 0, 1, 0).size(),
            size_t(qrt::kMaxClownsPerSide) * qrt::kMaxClownsPerSide);

  const auto bins = qrt::BinPlacements(2.2f, 5.0f, glm::mat4(1.0f));
  ASSERT_EQ(bins.size(), 3u);
  EXPECT_FLOAT_EQ(Translation(bins[2]).z, 10.0f);
  EXPECT_TRUE(qrt::BinPlacements(0.0f, 5.0f, glm::mat4(1.0f)).empty());
  EXPECT_EQ(qrt::BinPlacements(1e12f, 5.0f, glm::mat4(1.0f)).size(), size_t(qrt::kMaxBins));

  std::vector<glm::mat4> stars[4];
  qrt::StarPlacements(3, {0, 0, 0}, 20, 1, 8.0, stars);
  EXPECT_EQ(stars[0].size() + stars[1].size() + stars[2].size(), 3u);
  EXPECT_TRUE(stars[3].empty()) << "fewer than four leave the last picture without placements";
  qrt::StarPlacements(256, {0, 0, 0}, 20, 1, 8.0, stars);
  for (const auto& s : stars) EXPECT_EQ(s.size(), 64u);
  qrt::StarPlacements(1e9f, {0, 0, 0}, 20, 1, 8.0, stars);
  EXPECT_EQ(stars[0].size() * 4, size_t(qrt::kMaxStars));
  // No height range or no spin rate makes heights or turns that are not numbers: the
  // sprites vanish, also at beat 0 where a spin would be zero.
  struct StarCase {
    float y_range, rot_speed, count;
    double beat;
  };
  for (const StarCase c : {StarCase{0.0f, 1.0f, 8, 8.0}, StarCase{20.0f, 0.0f, 8, 8.0}, StarCase{20.0f, 0.0f, 8, 0.0},
                           StarCase{0.0f, 0.0f, 8, 8.0}, StarCase{kNaN, 1.0f, 8, 8.0}, StarCase{20, 1, kNaN, 8.0}}) {
    qrt::StarPlacements(c.count, {1, 2, 3}, c.y_range, c.rot_speed, c.beat, stars);
    for (const auto& s : stars) EXPECT_TRUE(s.empty()) << c.y_range << " " << c.rot_speed << " " << c.count;
  }
  // The first sprite: height fmod(8361.234, 20) over the column's foot, spin rate
  // fmod(-0.4180617, 1) radians a beat.
  qrt::StarPlacements(1, {1, 2, 3}, 20.0f, 1.0f, 2.0, stars);
  ASSERT_EQ(stars[0].size(), 1u);
  EXPECT_NEAR(Translation(stars[0][0]).y, 2.0f + 1.234f, 1e-4f);
  EXPECT_NEAR(stars[0][0][1][1], std::cos(-0.8361234f), 1e-5f);
}

TEST(RecyclingStage, MonitorHopsOnAHalfSine) {
  const glm::vec3 min(-230, -190, -200), max(156, 190, 200);
  const float s = 0.01f;
  const float rest = 0.5f + 190 * s;
  EXPECT_NEAR(Translation(qrt::MonitorMatrix(min, max, s, {0, 0.5f, 0}, 2.0f, 3.0f, {})).y, rest, 1e-5f);
  EXPECT_NEAR(Translation(qrt::MonitorMatrix(min, max, s, {0, 0.5f, 0}, 2.5f, 3.0f, {})).y, rest + 3.0f, 1e-5f);
  EXPECT_NEAR(Translation(qrt::MonitorMatrix(min, max, s, {0, 0.5f, 0}, kNaN, 3.0f, {})).y, rest, 1e-5f);
}

TEST(RecyclingTypedText, CharacterBudgetAcrossLines) {
  const std::vector<std::string> lines = {"ABCDEFGH", "IJKL", "MNOPQRS"};
  using Shown = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(qrt::TypedLines(lines, 0, 0), Shown{});
  EXPECT_EQ(qrt::TypedLines(lines, 0, 5), (Shown{{0, "ABCDE"}}));
  EXPECT_EQ(qrt::TypedLines(lines, 0, 10), (Shown{{0, "ABCDEFGH"}, {1, "IJ"}}));
  EXPECT_EQ(qrt::TypedLines(lines, 2, 99), (Shown{{2, "MNOPQRS"}}));
  for (float start : {3.0f, -1.0f, 1e30f}) EXPECT_EQ(qrt::TypedLines(lines, start, 99), Shown{}) << start;
  EXPECT_EQ(qrt::TypedLines(lines, 0, kNaN), Shown{});
  // The greetings are 20 lines in the digital font's capitals.
  ASSERT_EQ(QRTGreetings().size(), 20u);
  for (const std::string& g : QRTGreetings())
    for (char ch : g) EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ') << g;
}

TEST(RecyclingCredits, CaptionPairsByThreshold) {
  struct Case {
    float scene;
    const char* line1;
    const char* line2;
  };
  for (const Case c : {Case{-4, "vorstel", "pexa11"}, Case{0.49f, "vorstel", "pexa11"},
                       Case{0.5f, "additional graphics:", "tindra - pell - varg"},
                       Case{1.49f, "additional graphics:", "tindra - pell - varg"},
                       Case{1.5f, "Zendrift Recycling System", "Ulvmark 2020"},
                       Case{7, "Zendrift Recycling System", "Ulvmark 2020"},
                       Case{kNaN, "Zendrift Recycling System", "Ulvmark 2020"}}) {
    EXPECT_STREQ(UM20Caption(c.scene).first, c.line1) << c.scene;
    EXPECT_STREQ(UM20Caption(c.scene).second, c.line2) << c.scene;
  }
}

TEST(RecyclingPicture, FitsTheFrameKeepingItsProportions) {
  const float frame = 16.0f / 9.0f;
  const PictureRect four_three = FitPicture(4.0f / 3.0f, frame);
  EXPECT_NEAR(four_three.x, 0.125f, 1e-6f);
  EXPECT_NEAR(four_three.w, 0.75f, 1e-6f);
  EXPECT_EQ(four_three.y, 0.0f);
  EXPECT_EQ(four_three.h, 1.0f);
  const PictureRect wide = FitPicture(21.0f / 9.0f, frame);
  EXPECT_EQ(wide.x, 0.0f);
  EXPECT_NEAR(wide.h, 0.7619f, 1e-4f);
  EXPECT_NEAR(wide.y, (1.0f - wide.h) / 2, 1e-6f);
  const PictureRect same = FitPicture(frame, frame);
  EXPECT_EQ(same.x, 0.0f);
  EXPECT_EQ(same.y, 0.0f);
  EXPECT_EQ(same.w, 1.0f);
  EXPECT_EQ(same.h, 1.0f);
}

}  // namespace
