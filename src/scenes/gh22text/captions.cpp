/*
 * Holds the fixed caption tables and looks up a row by a signed index, returning the placeholder
 * pair for any index outside the chosen table. CaptionIndex turns the float track value into that
 * index. OpenCaptionTracks opens, with defaults, every track the caption scenes read, and must run
 * before those tracks are read.
 */
#include "scenes/gh22text/captions.h"

#include "util/music/music.h"
#include "util/music/track_table.h"
#include "util/saturate.h"

namespace {

constexpr CaptionPair kPlaceholder{"Placeholder text", "is placeholding"};

constexpr CaptionPair kGh22[] = {
    {"Launch Facility", "Zendrift Space Agency"},
    {"Interstellar Probe ZSA-P1", "Leaving Earth"},
    {"ELDRAVE", "MIDI-class gas giant"},
    {"Space Plankton Phenomena", "Unknown origin"},
    {"ELDRAVE", "MIDI-class gas giant"},
    {"A Tolvane", "Unable to determine ring vibration source"},
    {"RS-8025", "Deep Space Network relay station"},
    {"Zendrift Star System", "End of communication range"},
    {"vorstel quillon pexa11 ubo", "out of time at Grey Hollow 2022"},
    {"vorstel quillon pexa11 ubo", "out of time at Harnfest 2022"},
    {"vorstel quillon pexa11 ubo", "out of time at Grey Hollow 2023"},
    {"vorstel quillon pexa11 ubo", "mid to low tier at Harnfest 2023"},
};

constexpr CaptionPair kConvolve23[] = {
    {"\"Every path the ferry takes,", " ends where the music starts.\""},
    {"Zendrift", "at Convolve 2023"},
    {"vorstel", "pexa11"},
};

constexpr CaptionPair kGlowText[] = {
    {"Roll Out", "Roll Out"},
    {"Fuck It", "Fuck It"},
    {"Something else", "Entirely"},
};

// N is deduced from the array, so adding a row to a table widens its valid range with no other
// change; index 12 on the twelve-row kGh22 gives the placeholder.
template <size_t N>
CaptionPair Pick(const CaptionPair (&table)[N], int32_t index) {
  // The negative test comes first so the cast to size_t never sees a negative value, which would
  // wrap to a huge number.
  if (index < 0 || static_cast<size_t>(index) >= N) return kPlaceholder;
  return table[index];
}

}  // namespace

int32_t CaptionIndex(float text_scene) { return SaturatingCast<int32_t>(text_scene); }

CaptionPair Gh22Caption(int32_t index) { return Pick(kGh22, index); }

CaptionPair Convolve23Caption(int32_t index) { return Pick(kConvolve23, index); }

CaptionPair GlowTextCaption(int32_t index) { return Pick(kGlowText, index); }

void OpenCaptionTracks(Music& music) {
  // Static, so the table is built once and reused on every call.
  static const std::vector<TrackDefault> tracks = {
      {"textScene", 0.0f},  {"textFade", 1.0f}, {"textFade2", 1.0f}, {"textY", 0.12f},
      {"textX", 0.6f},      {"textY2", 0.02f},  {"textX2", 0.6f},    {"textSize", 64.0f},
      {"textScaleX", 1.0f}, {"textColH", 1.0f}, {"textColS", 1.0f},  {"textColL", 1.0f}};
  OpenTrackTable(music, "", tracks);
}
