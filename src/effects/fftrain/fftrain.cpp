/*
 * Turns the soundtrack's spectrum into instanced boxes. A process-wide FFTrainShared holds
 * spectrum snapshots taken at a fixed number of steps per beat over the whole song, the row table
 * of box counts and the per-level colour tables; every FFTrain reads it and may refill it. On each
 * frame render retakes the snapshots if their rate changed, recomputes band counts and colours
 * only when a watched track or the snapshot index changed, and then rewrites the node's matrices
 * and the material's per-instance colours. init must run first, with a Music, for the shared
 * snapshots to exist.
 */
#include "effects/fftrain/fftrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/material.h"
#include "objects3d/scene_data.h"
#include "util/music/track_table.h"
#include "util/color/color.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/rehearsal.h"
#include "util/saturate.h"

namespace Effects {

namespace {

// Default values for the sync tracks this effect reads; init opens them as a table once, while the
// shared snapshots are still empty.
const std::vector<TrackDefault>& FFTrainTracks() {
  static const std::vector<TrackDefault> tracks = {
    {"fftrEnable", 1},          {"fftrSnapsPerBeat", 8}, {"fftrMultiplier", 2},
    {"fftrCeiling", 99},        {"fftrScale", 0.01f},    {"fftrBands", 16},
    {"fftrRows", 64},           {"fftrSpacing", 2.05f},  {"fftrFallOff", 2},
    {"fftrSensitivity", 50},    {"fftrBoxScale", 0.1f},  {"fftrBoxEmission", 0.4f},
    {"fftrXoffset", 0},         {"fftrZoffset", 80},     {"fftrMoving", 1},
    {"fftrFloor", 1},           {"fftrAngle", 0},        {"fftrBaseLight", 0},
    {"fftrLowHue", 225},        {"fftrLowSat", 100},     {"fftrLowLight", 16},
    {"fftrHighHue", 180},       {"fftrHighSat", 36},     {"fftrHighLight", 100},
    {"fftrColorRange", 12},     {"fftrMetallic", 0.1f},  {"fftrRoughness", 0.5f},
    {"fftrYOffsetPerRow", 0.01f}};
  return tracks;
}

// Spacing and pitch: a non-positive or undefined spacing would divide by zero.
float SaneSpacing(float v) { return std::isfinite(v) && v > 1e-3f ? v : 1e-3f; }

int RoundedCount(float v, int lo, int hi) { return SaturatingClamp<int>(v + 0.5f, lo, hi); }

}  // namespace

// Returns bands + 1 edges. They grow as powers of two from 2^0 to 2^10, spread evenly over the
// bands, but each band is forced to be at least one bin wide until bin 1024 is reached; after that
// the edges repeat 1024 and those bands are empty.
std::vector<int> FFTrainBandEdges(int bands) {
  bands = std::clamp(bands, 2, kFFTrainMaxBands);
  std::vector<int> edges{0};
  int lo = 0;
  for (int j = 0; j < bands; ++j) {
    // With 2 bands, j = 0 gives edge 1 and j = 1 gives 1024, so the edges are {0, 1, 1024}. With
    // 16 bands, j = 1 gives 2^(10/15) = 1.587, which truncates to 1, and the lo + 1 floor turns it
    // into 2, so bands 1 and 2 are bins [1, 2) and [2, 3).
    const double e = std::trunc(std::pow(2.0, j * 10.0 / (bands - 1)));
    const int hi = std::min(std::max(static_cast<int>(e), lo + 1), 1024);
    if (hi - lo > 0) lo = hi;
    edges.push_back(lo);
  }
  return edges;
}

// Each band's height is the sum of its bins divided by (width × scale + 1), which grows with the
// band's width. It is then scaled by multiplier and gain, capped at ceiling and lifted by
// sensitivity percent of one spacing. max_boxes is only ever raised here.
std::vector<int> FFTrainBandCounts(const std::vector<float>& snapshot, const FFTrainBandParams& p,
                                   float gain, int& max_boxes) {
  const std::vector<int> edges = FFTrainBandEdges(p.bands);
  const float sp = SaneSpacing(p.spacing);
  std::vector<int> counts;
  counts.reserve(edges.size() - 1);
  for (size_t j = 0; j + 1 < edges.size(); ++j) {
    const int lo = edges[j], hi = edges[j + 1];
    float sum = 0.0f;
    for (int k = lo; k < hi && static_cast<size_t>(k) < snapshot.size(); ++k) sum += snapshot[static_cast<size_t>(k)];
    float h = sum / (static_cast<float>(hi - lo) * p.scale + 1.0f) * p.multiplier * gain;
    // For silence with the defaults (spacing 2.05, sensitivity 50), h = 50 × 2.05 × 0.01 = 1.025,
    // which is half a spacing, so ceil(1.025 / 2.05) = 1 box. The half-spacing floor on the next
    // line keeps that single box for finite values even with sensitivity 0 or a negative ceiling.
    h = std::min(h, p.ceiling) + p.sensitivity * sp * 0.01f;
    h = std::max(h, sp * 0.5f);
    const int count = SaturatingClamp<int>(std::ceil(h * (1.0f / sp)), 0, kFFTrainMaxColumnBoxes);
    counts.push_back(count);
    max_boxes = std::max(max_boxes, count);
  }
  return counts;
}

// Rows run from index d back to max(d - rows, 0), both ends included: d = 3 with 64 rows gives 4
// rows, and d = 100 gives 65.
int FFTrainRowCount(int64_t d, int rows) {
  if (d < 0) return 0;
  rows = std::clamp(rows, 0, kFFTrainMaxRows);
  const int64_t first = std::max<int64_t>(d - rows, 0);
  return static_cast<int>(d - first + 1);
}

// A song length that is not positive, NaN included, also falls back to one snapshot. For example,
// 8 snapshots per beat over 120 beats gives 961 snapshots, the + 1 covering the song's final
// position.
int FFTrainSnapshotCount(bool have_spectrum, int snaps_per_beat, double song_beats) {
  if (!have_spectrum || !(song_beats > 0.0)) return 1;
  const double count = std::trunc(snaps_per_beat * song_beats + 1.0);
  return SaturatingClamp<int>(count, 1, kFFTrainMaxSnapshots);
}

std::vector<float> calculateFollowTangents(std::vector<glm::vec3>& p) {
  std::vector<float> angles;
  if (p.empty()) return angles;
  LogVerbose("calculateFollowTangents for {} points", p.size());
  // The walk goes backwards from the second-to-last point, so an erase only shifts points already
  // visited; a run of equal points collapses to its first point.
  for (size_t i = p.size() - 1; i-- > 0;) {
    if (p[i + 1] == p[i]) {
      p.erase(p.begin() + static_cast<std::ptrdiff_t>(i + 1));
      LogVerbose("..removed redundant point {}!", i + 1);
    }
  }
  const size_t n = p.size();
  // The count is checked after duplicates are removed, so three points of which two are equal is
  // fatal.
  if (n < 3) OX_EXITF("Please provide 0 or at least 3 points for FFTrain to follow, {} provided", n);
  angles.reserve(n);
  for (size_t j = 0; j < n; ++j) {
    glm::vec3 t;
    if (j == 0) {
      t = p[2] - p[0];
    } else if (j == n - 1) {
      t = p[n - 1] - p[n - 3];
    } else {
      // Halving the central difference does not change the angle; atan2(x, z) measures the turn
      // about y from +z toward +x.
      t = (p[j + 1] - p[j - 1]) * 0.5f;
    }
    // atan2 also gives a defined 0 for a purely vertical direction.
    angles.push_back(std::atan2(t.x, t.z));
  }
  return angles;
}

// A function-local static: one instance per process, shared by every FFTrain.
FFTrainShared& FFTrainSharedState() {
  static FFTrainShared shared;
  return shared;
}

// A default FFTrainShared has no snapshots, so the next init opens the tracks and takes the
// spectrum again. Its minimal last_index makes the next render recompute the rows.
void ResetFFTrainSharedState() { FFTrainSharedState() = FFTrainShared{}; }

void FFTrain::init(Music* m, SceneNode* box_node, Material* box_material,
                   const std::vector<glm::vec3>& path) {
  music = m;
  node = box_node;
  material = box_material;
  // The path is copied, and calculateFollowTangents removes repeated points from this copy, so
  // points can end up shorter than path, with one tangent per remaining point.
  points = path;
  // Only the first train with a Music, while no snapshots exist, opens the tracks and takes the
  // spectrum; later trains reuse them. Without a Music nothing is taken, and render will exit.
  if (music && FFTrainSharedState().snapshots.empty()) {
    OpenTrackTable(*music, "", FFTrainTracks());
    UpdateSnapshots();
  }
  tangents = calculateFollowTangents(points);
}

double FFTrain::SongSeconds() const {
  // Returns zero for a missing Music or a tempo that is not positive, NaN included. For example,
  // 240 beats at 120 bpm give 120 s.
  if (!music || !(music->tempo > 0.0)) return 0.0;
  return music->get_length_beats() * 60.0 / music->tempo;
}

FFTrainBandParams FFTrain::BandParams() const {
  FFTrainBandParams p;
  // Only bands and spacing are held to ranges here; scale, multiplier, ceiling and sensitivity
  // pass through as the tracks give them.
  p.bands = RoundedCount(music->get_sync_value("fftrBands"), 2, kFFTrainMaxBands);
  p.spacing = SaneSpacing(music->get_sync_value("fftrSpacing"));
  p.scale = music->get_sync_value("fftrScale");
  p.multiplier = music->get_sync_value("fftrMultiplier");
  p.ceiling = music->get_sync_value("fftrCeiling");
  p.sensitivity = music->get_sync_value("fftrSensitivity");
  return p;
}

void FFTrain::render(double beat) {
  FFTrainShared& shared = FFTrainSharedState();
  if (!music || !node || !material || shared.snapshots.empty()) {
    OX_EXIT("FFTrain::render() called without having called init() first");
  }
  const bool enabled = music->get_sync_value("fftrEnable") > 0.5f;
  // Disabling hides the node and returns, so the instances filled on the last enabled frame stay
  // in the node untouched.
  node->visible = enabled;
  node->enabled = enabled;
  if (!enabled) return;
  // This returns at once unless fftrSnapsPerBeat changed. It runs before d is computed so that d
  // indexes the current table.
  UpdateSnapshots();
  const int64_t d = SaturatingCast<int64_t>(shared.snaps_per_beat * beat);
  // ParametersChanged stands first so that it runs on every frame and keeps the caches current.
  // The point and row bands must come before ComputeColours, because they raise shared.max_boxes,
  // which sizes the colour tables that AddColumn caps each column by.
  if (ParametersChanged() || d != shared.last_index) {
    ComputePointBands();
    ComputeRowBands(beat);
    ComputeColours();
    // After a rehearsal frame the show's next frame computes its rows for itself, as it
    // would without the rehearsal: the rows are shared by every train, and the cache does
    // not hold every track they are made from.
    shared.last_index = InRehearsal() ? std::numeric_limits<int64_t>::min() : d;
  }
  UpdateInstances(beat);
}

bool FFTrain::ParametersChanged() {
  bool changed = false;
  // Every track is checked with no early exit, so all nine caches are refreshed on each call.
  // Because c_bands starts at -1, the first call reports a change for any other bands value.
  const auto check = [&](float& cache, const char* track) {
    const float v = music->get_sync_value(track);
    if (v != cache) {
      cache = v;
      changed = true;
    }
  };
  check(c_bands, "fftrBands");
  check(c_spacing, "fftrSpacing");
  check(c_scale, "fftrScale");
  check(c_multiplier, "fftrMultiplier");
  check(c_ceiling, "fftrCeiling");
  check(c_sensitivity, "fftrSensitivity");
  check(c_floor, "fftrFloor");
  check(c_moving, "fftrMoving");
  check(c_angle, "fftrAngle");
  return changed;
}

void FFTrain::UpdateSnapshots() {
  FFTrainShared& shared = FFTrainSharedState();
  const int s = SaturatingClamp<int>(music->get_sync_value("fftrSnapsPerBeat"), 1, kFFTrainMaxSnapsPerBeat);
  // The spectrum is retaken only when the rate changed or nothing has been taken yet.
  if (s == shared.snaps_per_beat && !shared.snapshots.empty()) return;
  // This equals the song length in beats when the tempo is positive, and is otherwise 0, which
  // gives a single snapshot.
  const double beats = SongSeconds() * music->tempo / 60.0;
  const bool have_spectrum = !music->dummy && music->song_player() != nullptr;
  const int count = FFTrainSnapshotCount(have_spectrum, s, beats);
  // Each snapshot holds 1024 zeroed bins, matching the bin range of FFTrainBandEdges. Without a
  // spectrum (dummy music or no song player), the single zero snapshot stands for silence.
  shared.snapshots.assign(static_cast<size_t>(count), std::vector<float>(1024, 0.0f));
  LogVerbose("Total beats {}, snapshots: {}", beats, count);
  LogVerbose("Allocated");
  LogVerbose("BPM is {}", music->tempo);
  if (have_spectrum) {
    // Snapshot i is read at position i / s.
    const float step = 1.0f / static_cast<float>(s);
    for (int i = 0; i < count; ++i) {
      music->get_fft(shared.snapshots[static_cast<size_t>(i)].data(), static_cast<float>(i) * step);
    }
  }
  LogVerbose("Got them ffts");
  // The rate is stored only after the table is filled, so the early return above compares against
  // the rate the table was built with.
  shared.snaps_per_beat = s;
}

void FFTrain::ComputePointBands() {
  point_bands.clear();
  if (points.empty()) return;
  FFTrainShared& shared = FFTrainSharedState();
  const FFTrainBandParams p = BandParams();
  const size_t N = points.size();
  const double length = SongSeconds();
  const int64_t last = static_cast<int64_t>(shared.snapshots.size()) - 1;
  for (size_t i = 0; i < N; ++i) {
    // Point i takes the snapshot at fraction i / N of the song. With 100 points, 8 snapshots per
    // beat and 120 beats, point 50 reads snapshot 8 × 0.5 × 120 = 480, clamped to the table.
    const float f = static_cast<float>(i) * (1.0f / static_cast<float>(N));
    const int64_t index = std::clamp<int64_t>(
        SaturatingCast<int64_t>(shared.snaps_per_beat * f * length * music->tempo / 60.0), 0, last);
    // Points use a fixed gain of 10, with no falloff.
    point_bands.push_back(FFTrainBandCounts(shared.snapshots[static_cast<size_t>(index)], p, 10.0f,
                                            shared.max_boxes));
  }
}

void FFTrain::ComputeRowBands(double beat) {
  // A train on a path with a cached moving value of exactly 0 draws only its point bands, so it
  // leaves the shared rows untouched.
  if (!points.empty() && c_moving == 0.0f) return;
  FFTrainShared& shared = FFTrainSharedState();
  const FFTrainBandParams p = BandParams();
  const int R = RoundedCount(music->get_sync_value("fftrRows"), 0, kFFTrainMaxRows);
  const int64_t d = SaturatingCast<int64_t>(shared.snaps_per_beat * beat);
  const int rows = FFTrainRowCount(d, R);
  const float falloff = music->get_sync_value("fftrFallOff");
  const int64_t last = static_cast<int64_t>(shared.snapshots.size()) - 1;
  shared.rows.clear();
  for (int K = 0; K < rows; ++K) {
    // Past the end of the song (a positive time offset, say) the last spectrum holds.
    const int64_t index = std::clamp<int64_t>(d - K, 0, last);
    // Older rows fade geometrically: with falloff 2, row 10 has gain 10 × 0.98^10 ≈ 8.17, while
    // row 0, the current snapshot, has the full gain of 10.
    const float gain = 10.0f * std::pow(1.0f - falloff * 0.01f, static_cast<float>(K));
    shared.rows.push_back(
        FFTrainBandCounts(shared.snapshots[static_cast<size_t>(index)], p, gain, shared.max_boxes));
  }
}

// Builds one base colour and one emission colour per box level, up to the tallest column seen so
// far.
void FFTrain::ComputeColours() {
  FFTrainShared& shared = FFTrainSharedState();
  const auto v = [this](const char* track) { return music->get_sync_value(track); };
  const float lh = v("fftrLowHue") / 360.0f, ls = v("fftrLowSat") / 100.0f, ll = v("fftrLowLight") / 100.0f;
  const float hh = v("fftrHighHue") / 360.0f, hs = v("fftrHighSat") / 100.0f, hl = v("fftrHighLight") / 100.0f;
  const float bl = v("fftrBaseLight") / 100.0f;
  const float range = std::max(v("fftrColorRange"), 1.0f);
  const float emission = v("fftrBoxEmission");
  const size_t n = static_cast<size_t>(shared.max_boxes);
  shared.base_colours.resize(n);
  shared.emission_colours.resize(n);
  for (size_t i = 0; i < n; ++i) {
    glm::vec3 rgb;
    if (i == 0) {
      // Level 0, the floor box, uses the low hue and saturation with the base lightness.
      rgb = HslToRgb(glm::vec3(lh, ls, bl));
    } else {
      // Levels from 1 upward blend from the low colour to the high one over range levels: with
      // range 12, level 7 gets t = 0.5, and level 13 and above are fully high. Range is at least
      // 1, so the division is defined.
      const float t = std::clamp((static_cast<float>(i) - 1.0f) / range, 0.0f, 1.0f);
      rgb = HslToRgb(glm::vec3((1 - t) * lh + t * hh, (1 - t) * ls + t * hs, (1 - t) * ll + t * hl));
    }
    shared.base_colours[i] = glm::vec4(rgb, 1.0f);
    // Emission is the same colour scaled by fftrBoxEmission.
    shared.emission_colours[i] = glm::vec4(rgb * emission, 1.0f);
  }
}

// Empties the node's matrices and the material's two per-instance colour lists together, so the
// three stay the same length.
void FFTrain::ClearInstances() {
  node->matrices.clear();
  material->instance_base_colors.clear();
  material->instance_emission_colors.clear();
}

// Columns are centred about x = 0: with 16 bands, band 0 sits at -7.5 spacings and band 15 at
// +7.5. Without floor, the level-0 box is skipped.
void FFTrain::AddColumn(const glm::mat4& base, const std::vector<int>& counts, bool floor, float sp) {
  const FFTrainShared& shared = FFTrainSharedState();
  const int c = static_cast<int>(counts.size());
  const int first = floor ? 0 : 1;
  for (int j = 0; j < c; ++j) {
    const float x = (static_cast<float>(j) - static_cast<float>(c) * 0.5f + 0.5f) * sp;
    // Capping at the colour table size keeps every level a valid index into both colour tables.
    const int count = std::min(counts[static_cast<size_t>(j)], static_cast<int>(shared.base_colours.size()));
    for (int level = first; level < count; ++level) {
      // The cap counts every matrix on the node, including those already present when clear is
      // false, and it ends this whole call, not just the current column.
      if (node->matrices.size() >= kFFTrainMaxBoxes) return;
      const float y = static_cast<float>(level) * sp;
      node->matrices.push_back(glm::translate(base, glm::vec3(x, y, 0.0f)));
      material->instance_base_colors.push_back(shared.base_colours[static_cast<size_t>(level)]);
      material->instance_emission_colors.push_back(glm::vec3(shared.emission_colours[static_cast<size_t>(level)]));
    }
  }
}

void FFTrain::UpdateInstances(double beat) {
  const FFTrainShared& shared = FFTrainSharedState();
  material->metallic_factor = music->get_sync_value("fftrMetallic");
  material->roughness_factor = music->get_sync_value("fftrRoughness");
  // With clear false, this train appends to the instances already on the node.
  if (clear) ClearInstances();
  const float sp = SaneSpacing(music->get_sync_value("fftrSpacing"));
  const float b = music->get_sync_value("fftrBoxScale");
  const bool floor = music->get_sync_value("fftrFloor") > 0.5f;
  const bool moving = music->get_sync_value("fftrMoving") > 0.5f;
  const float yoff = music->get_sync_value("fftrYOffsetPerRow");
  // Converts the angle from degrees to radians.
  const float theta = c_angle * 0.017453292f;
  const glm::vec3 up(0.0f, 1.0f, 0.0f);

  if (points.empty()) {
    // In the track layout, the head moves forward one spacing per snapshot step, W steps in all.
    const int64_t W = SaturatingCast<int64_t>(shared.snaps_per_beat * beat);
    glm::mat4 T = glm::translate(glm::mat4(1.0f), glm::vec3(music->get_sync_value("fftrXoffset"), 0.0f,
                                                            music->get_sync_value("fftrZoffset")));
    float a = 0.0f;
    if (moving) {
      a = theta;
      for (int64_t k = 0; k < W; ++k) {
        // Each forward step moves one spacing along local z and then turns by -theta, while a
        // keeps the net turn that orients the columns.
        T = T * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, sp)) * glm::rotate(glm::mat4(1.0f), -theta, up);
        a -= theta;
      }
    }
    // S is applied outermost, so fftrBoxScale scales the positions along the track as well as the
    // boxes.
    const glm::mat4 S = glm::scale(glm::mat4(1.0f), glm::vec3(b));
    for (const auto& row : shared.rows) {
      const glm::vec3 P(T[3]);
      AddColumn(S * glm::translate(glm::mat4(1.0f), P) * glm::rotate(glm::mat4(1.0f), a, up), row, floor, sp);
      // Turning by theta and then moving back one spacing exactly undoes a forward step, apart
      // from the yoff lift. Row K therefore sits where the head stood K snapshots earlier, raised
      // by K × yoff.
      T = T * glm::rotate(glm::mat4(1.0f), theta, up) * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, yoff, -sp));
      a += theta;
    }
    return;
  }

  const double length_beats = music->get_length_beats();
  // In the path layout, the head point follows the fraction of the song played: with 200 points
  // and a 100-beat song, at beat 25 the head is point 50. Past the end of the song, the head stays
  // on the last point.
  const double f = length_beats > 0.0 ? beat / length_beats : 0.0;
  const int64_t N = static_cast<int64_t>(points.size());
  const int64_t i0 = std::min<int64_t>(SaturatingCast<int64_t>(static_cast<double>(N) * f), N - 1);
  if (i0 < 0) return;
  // Here the scale is innermost, so it sizes the boxes and their spacing without moving the path
  // points.
  const auto place = [&](int64_t i) {
    const size_t k = static_cast<size_t>(i);
    return glm::translate(glm::mat4(1.0f), points[k]) * glm::rotate(glm::mat4(1.0f), tangents[k], up) *
           glm::scale(glm::mat4(1.0f), glm::vec3(b));
  };
  if (!moving) {
    // A still train shows each point's own bands from the head back to the start, so the path
    // fills in as the song plays. Points without computed bands are skipped.
    for (int64_t i = i0; i >= 0; --i) {
      if (static_cast<size_t>(i) < point_bands.size()) AddColumn(place(i), point_bands[static_cast<size_t>(i)], floor, sp);
    }
  } else {
    // A moving train lays the shared rows back along the path from the head, row K on point i0 -
    // K, and stops at the first point.
    for (size_t K = 0; K < shared.rows.size() && static_cast<int64_t>(K) <= i0; ++K) {
      AddColumn(place(i0 - static_cast<int64_t>(K)), shared.rows[K], floor, sp);
    }
  }
}

}  // namespace Effects
