/*
 * Lays out the recycling-train stage without touching GL: key sets for the keyboard model, the
 * spectrum train's bands and boxes, the fire's colour ramp and boxes, and the matrices of the
 * clowns, bins, star sprites, monitor and typed text. The functions share no state except KeySet's
 * tables, which are built once and kept sorted so that FindKeySet and LightKeys can search them.
 * Callers pass in values already read from tracks and get back vectors or a BoxList to hand to
 * scene nodes. Counts are clamped before any loop runs, and a matrix is kept only when Finite
 * accepts it, so a track value that is not a number drops an instance and never reaches the
 * renderer.
 */
#include "scenes/qrttrain/qrt_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "effects/fftrain/fftrain.h"
#include "util/color/color.h"
#include "util/log.h"
#include "util/music/note_data.h"
#include "util/saturate.h"

namespace qrt {

// ---- keyboard ---------------------------------------------------------------------------

const std::vector<int>& KeySet(int set) {
  // The tables are built on the first call and kept. k runs 0..59 and its semitone is k % 12,
  // counted from key 0. For example, k = 12 gives semitone 0 and goes to set 0, k = 13 goes to set
  // 1 and k = 14 goes to set 2. Keys are pushed in ascending order, so every list is sorted, which
  // the lower_bound in FindKeySet needs.
  static const std::array<std::vector<int>, 4> sets = [] {
    std::array<std::vector<int>, 4> s;
    for (int k = 0; k < kTopKey; ++k) {
      const int semitone = k % 12;
      const bool black = semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
      const bool inner = semitone == 2 || semitone == 7 || semitone == 9;
      s[black ? 1 : (inner ? 2 : 0)].push_back(k);
    }
    // Key 60 lies outside the loop, so it is the only member of set 3 and never appears in set 0.
    s[3].push_back(kTopKey);
    return s;
  }();
  // A set index outside 0..3 gets this empty list instead of an out-of-range index.
  static const std::vector<int> none;
  return set >= 0 && set < 4 ? sets[static_cast<size_t>(set)] : none;
}

// Each set is searched in turn with a binary search. For example, key 14 is the fourth entry of
// set 2 (2, 7, 9, 14, …), which gives (2, 3). A negative key or a key above 60 matches no set.
std::optional<std::pair<int, int>> FindKeySet(int key) {
  for (int set = 0; set < 4; ++set) {
    const std::vector<int>& keys = KeySet(set);
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    if (it != keys.end() && *it == key) return std::make_pair(set, static_cast<int>(it - keys.begin()));
  }
  return std::nullopt;
}

std::vector<std::string> FormatKeyNodeName(const std::string& prefix, int digits, int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) {
    char number[32];
    // "%0*d" pads the number with zeros to `digits` places. The clamp to 16 keeps the text inside
    // the 32-byte buffer. For example, prefix "keyboard-Key_", digits 2 and number 5 give
    // "keyboard-Key_05".
    std::snprintf(number, sizeof number, "%0*d", std::clamp(digits, 0, 16), i);
    names.push_back(prefix + number);
  }
  return names;
}

void RequireLeadTrack(const NoteData* notes) {
  // The check applies only when note data exists. A track count of 14 or fewer means index 14 is
  // absent.
  if (notes && notes->tracks.size() <= kLeadTrack)
    OX_EXITF("QRTTrain: the keyboard lights with note track {}, but the note data has {} tracks", kLeadTrack,
             notes->tracks.size());
}

// Only the keys listed in `keys` are written, and no list is ever cleared here, so a key absent
// this frame keeps its last glow. `values` must have an entry for every key, because at() throws
// otherwise.
void LightKeys(const std::vector<uint8_t>& keys, const std::vector<float>& values,
               std::vector<glm::vec3>* const (&lists)[4], std::set<int>& reported) {
  for (size_t i = 0; i < keys.size(); ++i) {
    // Subtracting kLowestNote turns MIDI note 62 into key 14. FindKeySet maps that to set 2,
    // position 3, so lists[2]->at(3) becomes (3v, v, v). Note 47 becomes key -1, which matches no
    // set.
    const int key = static_cast<int>(keys[i]) - kLowestNote;
    const auto found = FindKeySet(key);
    if (!found) {
      if (key > kTopKey) {
        LogVerbose("No key set contains key {}!", key);
        throw std::runtime_error("Halp key sets");
      }
      // The insert's second member is true only the first time a key is seen, so each note below
      // the keyboard is logged at most once.
      if (reported.insert(key).second)
        Log("QRTTrain: note {} is below the keyboard's keys, skipped", static_cast<int>(keys[i]));
      continue;
    }
    lists[found->first]->at(static_cast<size_t>(found->second)) = KeyGlow(values.at(i));
  }
}

// ---- spectrum train -----------------------------------------------------------------------

int SpectrumSnapshotCount(bool silent, double song_seconds, double tempo) {
  if (silent) return 0;
  // For example, 120 s at 120 beats a minute gives 120 × 120 × 16 / 60 + 1 = 3841 snapshots. The
  // result is clamped to 0..kMaxSnapshots.
  const double n = song_seconds * tempo * (kSnapshotsPerBeat / 60.0) + 1.0;
  return SaturatingClamp<int>(n, 0, kMaxSnapshots);
}

std::vector<int> SpectrumBandEdges(int bands) {
  bands = std::clamp(bands, 0, kMaxBands);
  if (bands == 0) return {0};
  // A single band would put 0 / 0 into the log spacing: it is the lowest bin alone.
  if (bands == 1) return {0, 1};
  return Effects::FFTrainBandEdges(bands);
}

namespace {

// Level 0 keeps the low hue and saturation with base_light as its lightness. Higher levels blend
// the HSL components linearly, with w = (level - 1) / colour_range held to 0..1. With colour_range
// 7, level 1 gets the low colour, level 4 gets w = 3/7 and levels 8 and up get the high colour. A
// colour_range that is not positive makes level 1 low and levels 2 and up high.
glm::vec3 StackColour(const SpectrumParams& p, int level) {
  if (level == 0) return HslToRgb({p.low.x, p.low.y, p.base_light});
  const float w = p.colour_range > 0.0f ? std::clamp((level - 1) / p.colour_range, 0.0f, 1.0f)
                                        : (level > 1 ? 1.0f : 0.0f);
  return HslToRgb(p.low * (1.0f - w) + p.high * w);
}

}  // namespace

void LayoutSpectrum(const SpectrumParams& p, int64_t newest,
                    const std::function<const float*(int row, int64_t index)>& spectrum, BoxList& out) {
  out.Clear();
  const int bands = std::clamp(p.bands, 0, kMaxBands);
  const int rows = std::clamp(p.rows, 0, kMaxRows);
  // Rows run from newest back to, but not including, first, and first never goes below 0. For
  // example, newest 100 with rows 64 gives first 36, so rows k = 0..63 read snapshots 100 down to
  // 37. Newest 10 gives only 10 rows, and a newest of 0 or less draws nothing.
  const int64_t first = newest - rows >= 1 ? newest - rows : 0;
  if (first >= newest || bands == 0) return;
  const std::vector<int> edges = SpectrumBandEdges(bands);
  const float sp = p.spacing;
  // Stacks are counted in spacings; without a usable spacing each band gets one box.
  const bool stackable = std::isfinite(sp) && sp > 0.0f;
  // The colour of each stack level is worked out once per call and shared by every band and row.
  std::array<glm::vec4, kMaxStack> base;
  std::array<glm::vec3, kMaxStack> emission;
  for (int m = 0; m < kMaxStack; ++m) {
    const glm::vec3 rgb = StackColour(p, m);
    base[static_cast<size_t>(m)] = glm::vec4(rgb, 1.0f);
    emission[static_cast<size_t>(m)] = rgb * p.emission;
  }
  // The box translations below post-multiply this scale, so every position, spacing included, is
  // scaled by box_scale as well.
  const glm::mat4 scaled = glm::scale(glm::mat4(1.0f), glm::vec3(p.box_scale));
  const int count = static_cast<int>(newest - first);
  for (int k = 0; k < count; ++k) {
    const float* bins = spectrum(k, newest - k);
    // The gain fades older rows. With fall_off 2, row 0 gets 10 and row 10 gets 10 × 0.98^10 ≈
    // 8.17.
    const float gain = std::pow(1.0f - p.fall_off * 0.01f, static_cast<float>(k)) * 10.0f;
    // With moving set, z follows the snapshot index, so each row keeps its place and the whole
    // train advances as newest grows. Without it, rows stay at fixed offsets behind the newest
    // one. The product is taken in double so that large indices keep their precision.
    const float z = static_cast<float>(static_cast<double>(p.moving ? newest - k : -k) * sp - p.z_offset);
    for (int j = 0; j < bands; ++j) {
      const int lo = edges[static_cast<size_t>(j)], hi = edges[static_cast<size_t>(j) + 1];
      float sum = 0.0f;
      if (bins) {
        for (int b = lo; b < hi; ++b) sum += bins[b];
      }
      // The sum is divided by the band's width scaled by `scale`, plus one. For example, 10 bins
      // at scale 0.01 give a divisor of 1.1. A NaN passes through std::min unchanged, and the
      // isfinite test then sets it to zero.
      float v = sum / (static_cast<float>(hi - lo) * p.scale + 1.0f) * p.multiplier * gain;
      v = std::min(v, p.ceiling);
      if (!std::isfinite(v)) v = 0.0f;
      // Bands are centred on x = 0. With 16 bands, band 0 sits at -7.5 spacings and band 15 at
      // +7.5 spacings.
      const float x = (static_cast<float>(j) - bands * 0.5f + 0.5f) * sp;
      if (p.voxelize) {
        // The height is raised by sensitivity percent of a spacing and is at least half a spacing,
        // then rounded up to whole boxes. For example, spacing 2.05, sensitivity 50 and v = 3 give
        // q = 4.025 and ceil(1.96) = 2 boxes, at y = 0 and y = 2.05.
        float q = v + p.sensitivity * sp * 0.01f;
        q = std::max(q, sp * 0.5f);
        const int stack = stackable ? std::clamp(SaturatingCast<int>(std::ceil(q / sp)), 1, kMaxStack) : 1;
        // The box cap is tested before every box and again after every band, so the list never
        // exceeds kMaxSpectrumBoxes.
        for (int m = 0; m < stack && out.matrices.size() < kMaxSpectrumBoxes; ++m) {
          const glm::mat4 box = glm::translate(scaled, glm::vec3(x, m * sp, z));
          if (Finite(box)) out.Add(box, base[static_cast<size_t>(m)], emission[static_cast<size_t>(m)]);
        }
      } else {
        const glm::mat4 box = glm::translate(scaled, glm::vec3(x, v, z));
        if (Finite(box)) out.Add(box, {0.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f});
      }
      if (out.matrices.size() >= kMaxSpectrumBoxes) return;
    }
  }
}

// ---- fire -----------------------------------------------------------------------------------

FireColour GetFireColour(float x) {
  // The keys are listed from x = 1 down to 0. An exact match returns its key. Otherwise the first
  // key below x is blended with the key above it. For example, x = 0.7 lies between 0.4 and 1.0,
  // so m = 0.3 / 0.6 = 0.5 and the base is (1, 1, 0.5, 1). Any x below 0.05, or one that is not a
  // number, falls through to the black key without blending.
  struct Key {
    float at;
    FireColour colour;
  };
  static const Key keys[4] = {{1.0f, {{1, 1, 1, 1}, {1, 1, 1}}},
                              {0.4f, {{1, 1, 0, 1}, {0.7f, 0.7f, 0}}},
                              {0.05f, {{1, 0, 0, 1}, {0.3f, 0, 0}}},
                              {0.0f, {{0, 0, 0, 1}, {0, 0, 0}}}};
  for (int i = 0; i < 4; ++i) {
    const Key& k = keys[i];
    if (x == k.at || i == 3) return k.colour;
    if (x > k.at && i > 0) {
      const Key& above = keys[i - 1];
      const float m = (x - k.at) / (above.at - k.at);
      return {k.colour.base * (1.0f - m) + above.colour.base * m,
              k.colour.emission * (1.0f - m) + above.colour.emission * m};
    }
  }
  return keys[3].colour;
}

// Only rows 0..48 are read, and row r is placed at height h = 49 - r. Cooler cells get a larger w
// = (1 - x)^4, and with it more sideways spread and lean that grow with height. For example, v =
// 255 gives w = 0 and a plain grid, while v = 128 gives w ≈ 0.0615. The uniform scale s applies to
// the cell offsets but not to `position`.
void LayoutFire(const uint8_t (&cells)[50][80], const FireParams& p, BoxList& out) {
  out.Clear();
  const float s = p.scale * 0.01f;
  if (!std::isfinite(s) || s == 0.0f) return;
  const float xmul = p.spread_x_mul * p.spread * 0.01f;
  for (int c = 0; c < 80; ++c) {
    for (int r = 0; r < 49; ++r) {
      const int v = cells[r][c];
      if (v == 0) continue;
      const float h = static_cast<float>(49 - r);
      const float x = static_cast<float>(v) / 255.0f;
      const float t = 1.0f - x;
      const float w = t * t * t * t;
      const float a = w * p.spread * h;
      const glm::vec3 cell((a * xmul + p.spacing) * static_cast<float>(c - 40), h * p.spacing + a - 1.0f,
                           w * p.lean * h);
      glm::mat4 m = glm::scale(glm::mat4(1.0f), glm::vec3(s));
      m[3] = glm::vec4(cell * s + p.position, 1.0f);
      if (!Finite(m)) continue;
      const FireColour colour = GetFireColour(x);
      out.Add(m, colour.base, colour.emission);
    }
  }
}

// ---- stage placements ---------------------------------------------------------------------

int CeilCount(float value, int cap) { return SaturatingClamp<int>(std::ceil(value), 0, cap); }

std::vector<glm::mat4> ClownPlacements(float num_x, float num_z, float step, glm::vec3 centre, float ground,
                                       float scale, float angle_radians) {
  std::vector<glm::mat4> out;
  const int nx = CeilCount(num_x, kMaxClownsPerSide), nz = CeilCount(num_z, kMaxClownsPerSide);
  for (int a = 0; a < nx; ++a) {
    for (int c = 0; c < nz; ++c) {
      const glm::vec3 at(((static_cast<float>(a) - num_x * 0.5f) + 0.5f) * step + centre.x, ground,
                         ((static_cast<float>(c) - num_z * 0.5f) + 0.5f) * step + centre.z);
      // Turning about y comes first, then the scale, then the translation to the grid point. A
      // point that is not finite drops only that clown.
      glm::mat4 m = glm::translate(glm::mat4(1.0f), at);
      m = glm::scale(m, glm::vec3(scale));
      m = glm::rotate(m, angle_radians, glm::vec3(0.0f, 1.0f, 0.0f));
      if (Finite(m)) out.push_back(m);
    }
  }
  return out;
}

std::vector<glm::mat4> BinPlacements(float count, float distance, const glm::mat4& first) {
  std::vector<glm::mat4> out;
  const int n = CeilCount(count, kMaxBins);
  glm::mat4 m = first;
  for (int k = 0; k < n; ++k) {
    if (Finite(m)) out.push_back(m);
    // Each step is taken in the current matrix's own frame, so a rotation or scale in `first`
    // turns and scales the row too. A matrix that is not finite is skipped, but the chain of steps
    // goes on.
    m = glm::translate(m, glm::vec3(0.0f, 0.0f, distance));
  }
  return out;
}

void StarPlacements(float count, glm::vec3 position, float y_range, float rot_speed, double beat,
                    std::vector<glm::mat4> (&per_sprite)[4]) {
  for (auto& list : per_sprite) list.clear();
  const int n = SaturatingClamp<int>(count, 0, kMaxStars);
  // d is a fixed seed stepped by a fixed rule, so every frame makes the same sequence and the
  // stars keep their heights. Only the angle changes with the beat.
  double d = 8361.234;
  for (int i = 0; i < n; ++i) {
    const float height = static_cast<float>(std::fmod(d, static_cast<double>(y_range)));
    // The spin rate of each star is the seed scaled down and wrapped by rot_speed, and the angle
    // is that rate times the beat, so the turn grows steadily with the song.
    const float angle = static_cast<float>(std::fmod(d * -5e-05, static_cast<double>(rot_speed)) * beat);
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(position.x, height + position.y, position.z));
    m = glm::rotate(m, angle, glm::vec3(1.0f, 0.0f, 0.0f));
    if (Finite(m)) per_sprite[i % 4].push_back(m);
    d = std::fmod(d * 1.73, 1e6);
  }
}

glm::mat4 MonitorMatrix(glm::vec3 min, glm::vec3 max, float scale, glm::vec3 position, float hop, float hop_height,
                        glm::vec3 turns) {
  // The hop follows one arch per whole unit of `hop`. For example, hop = 2.25 gives frac 0.25 and
  // a lift of sin(π/4) × hop_height ≈ 0.707 × hop_height, with the peak at frac 0.5.
  const float frac = std::isfinite(hop) ? hop - std::floor(hop) : 0.0f;
  // The minus min.y × scale term puts the model's lowest point at position.y. The x and z terms
  // add half the box extent, scaled.
  const glm::vec3 t((max.x - min.x) * 0.5f * scale + position.x,
                    std::sin(frac * 3.14159265f) * hop_height + (position.y - min.y * scale),
                    (max.z - min.z) * 0.5f * scale + position.z);
  glm::mat4 m = glm::translate(glm::mat4(1.0f), t);
  m = glm::scale(m, glm::vec3(scale));
  // The matrix is T × S × Rx × Ry × Rz, so a vertex turns about z first, then about y, then about
  // x.
  m = glm::rotate(m, turns.x, glm::vec3(1.0f, 0.0f, 0.0f));
  m = glm::rotate(m, turns.y, glm::vec3(0.0f, 1.0f, 0.0f));
  m = glm::rotate(m, turns.z, glm::vec3(0.0f, 0.0f, 1.0f));
  return m;
}

std::vector<std::pair<int, std::string>> TypedLines(const std::vector<std::string>& lines, float start, float typed) {
  std::vector<std::pair<int, std::string>> shown;
  int64_t i = SaturatingCast<int64_t>(start);
  int64_t budget = SaturatingCast<int64_t>(typed);
  // The budget counts characters across lines from `start` onward, and each line uses up its whole
  // length. For example, lines of 9 and 9 characters with 12 typed show the first line whole and 3
  // characters of the second. An empty line is still listed and uses nothing. A start outside the
  // lines shows nothing.
  while (budget > 0 && i >= 0 && i < static_cast<int64_t>(lines.size())) {
    const std::string& line = lines[static_cast<size_t>(i)];
    const int64_t length = static_cast<int64_t>(line.size());
    shown.emplace_back(static_cast<int>(i), line.substr(0, static_cast<size_t>(std::min(length, budget))));
    budget -= length;
    ++i;
  }
  return shown;
}

bool Finite(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

}  // namespace qrt
