// The maths of the recycling-train stage, free of GL: which key set a keyboard key
// belongs to, the spectrum train's bands and boxes, the colours and places of the box
// fire, and the placements of the clowns, the bins, the star sprites and the monitor.
// Every count that a track asks for is converted once, saturating, and capped here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

struct NoteData;

namespace qrt {

// ---- keyboard ---------------------------------------------------------------------------

inline constexpr int kKeyCount = 61;  // key 0 (lowest) to key 60, five octaves and a top C
inline constexpr int kTopKey = 60;
inline constexpr int kLowestNote = 48;  // MIDI note of key 0

// The keys of each set in ascending order: 0 white keys with a black neighbour on one side
// (without the top key), 1 black keys, 2 white keys between two black keys. The top key
// is set 3 on its own.
const std::vector<int>& KeySet(int set);

// (set, position of the key among its set's keys), or nothing for a key outside 0..60.
std::optional<std::pair<int, int>> FindKeySet(int key);

// "prefix" + number with `digits` digits, for every number of first..last (empty when
// last < first).
std::vector<std::string> FormatKeyNodeName(const std::string& prefix, int digits, int first, int last);

// The key glow of a note value: red three times green and blue.
inline glm::vec3 KeyGlow(float value) { return {3.0f * value, value, value}; }

// The note track whose keys light the keyboard.
inline constexpr uint32_t kLeadTrack = 14;

// Note data that lacks the lead track ends the run, naming the track: the keyboard would
// otherwise stay dark without a word. No note data at all is a keyboard that never glows.
void RequireLeadTrack(const NoteData* notes);

// Writes the glow of each MIDI key of the lead track into the emission list of its key set
// (`lists` by set index, each sized to its set). A key above the keyboard's top key ends
// the frame with the runtime error "Halp key sets"; one below its lowest key is skipped,
// and logged once through `reported`.
void LightKeys(const std::vector<uint8_t>& keys, const std::vector<float>& values,
               std::vector<glm::vec3>* const (&lists)[4], std::set<int>& reported);

// ---- spectrum train -----------------------------------------------------------------------

inline constexpr int kBins = 1024;
inline constexpr int kSnapshotsPerBeat = 16;
inline constexpr int kMaxSnapshots = 16384;  // 64 MiB of spectra: 1024 beats of song
inline constexpr int kMaxBands = 256;
inline constexpr int kMaxRows = 512;
inline constexpr int kMaxStack = 64;
inline constexpr size_t kMaxSpectrumBoxes = 60000;

// Snapshots of the whole song, 16 a beat and one more; none for the silent clock, whose
// song length says nothing about a song.
int SpectrumSnapshotCount(bool silent, double song_seconds, double tempo);

// Band j covers bins [edges[j], edges[j + 1]). Bands are log-spaced from bin 0; one band
// is bin 0 alone, none gives the edge 0 alone. `bands` is held to 0..kMaxBands.
std::vector<int> SpectrumBandEdges(int bands);

struct SpectrumParams {
  int bands = 16, rows = 64;
  float spacing = 2.05f, fall_off = 2, scale = 0.01f, multiplier = 4, ceiling = 8,
        sensitivity = 50, box_scale = 0.1f, emission = 0.4f, z_offset = 80;
  bool voxelize = true, moving = true;
  float base_light = 0;     // 0..1
  glm::vec3 low{0.625f, 1.0f, 0.16f}, high{0.5f, 0.36f, 1.0f};  // HSL, 0..1
  float colour_range = 7;
};

struct BoxList {
  std::vector<glm::mat4> matrices;
  std::vector<glm::vec4> base;
  std::vector<glm::vec3> emission;
  void Clear() {
    matrices.clear();
    base.clear();
    emission.clear();
  }
  void Add(const glm::mat4& m, const glm::vec4& b, const glm::vec3& e) {
    matrices.push_back(m);
    base.push_back(b);
    emission.push_back(e);
  }
};

// The boxes of the train at newest snapshot index `newest`. `spectrum(k, index)` gives the
// 1024 bins of row k (snapshot `index`); it may return null for silence.
void LayoutSpectrum(const SpectrumParams& p, int64_t newest,
                    const std::function<const float*(int row, int64_t index)>& spectrum, BoxList& out);

// ---- fire -----------------------------------------------------------------------------------

struct FireColour {
  glm::vec4 base;
  glm::vec3 emission;
};
// The ramp from black through red and yellow to white for x = cell value / 255.
FireColour GetFireColour(float x);

struct FireParams {
  float scale = 1.5f, spacing = 2.1f, spread = 1, spread_x_mul = 2, lean = -2;
  glm::vec3 position{0.0f};
};
// One box per lit cell of the 80 x 50 fire cells (bottom row unused). A scale of zero or
// a value that is not finite gives no boxes: the fire is not drawn.
void LayoutFire(const uint8_t (&cells)[50][80], const FireParams& p, BoxList& out);

// ---- stage placements ---------------------------------------------------------------------

inline constexpr int kMaxClownsPerSide = 32;
inline constexpr int kMaxBins = 128;
inline constexpr int kMaxStars = 4096;

// A count from a track where a fraction asks for one more: ceil, saturating, 0..cap.
int CeilCount(float value, int cap);

// The clowns' grid around (x, z), feet at `ground`. The count is the track's, rounded up,
// but the offsets take the value as it is: 2.5 clowns place three at -0.75, +0.25 and
// +1.25 steps from the centre.
std::vector<glm::mat4> ClownPlacements(float num_x, float num_z, float step, glm::vec3 centre, float ground,
                                       float scale, float angle_radians);

// The bins, the first at `first`, each `distance` further along +z.
std::vector<glm::mat4> BinPlacements(float count, float distance, const glm::mat4& first);

// The star sprites, spread over four sprite pictures in turn. A height range or spin rate
// of zero gives heights or turns that are not numbers: those sprites are left out.
void StarPlacements(float count, glm::vec3 position, float y_range, float rot_speed, double beat,
                    std::vector<glm::mat4> (&per_sprite)[4]);

// The monitor: bounding box (of the model at identity), scale, position, hop progress and
// height, turns about x, y and z in radians.
glm::mat4 MonitorMatrix(glm::vec3 min, glm::vec3 max, float scale, glm::vec3 position, float hop, float hop_height,
                        glm::vec3 turns);

// The lines of the typed text that show: (line, characters shown) for a first line and a
// number of characters typed so far.
std::vector<std::pair<int, std::string>> TypedLines(const std::vector<std::string>& lines, float start, float typed);

// True when every element is finite.
bool Finite(const glm::mat4& m);

}  // namespace qrt
