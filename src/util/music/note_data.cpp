/*
 * Turns MIDI key numbers into note names and logs a summary of each loaded track: event count,
 * distinct keys, first and last beat, and lowest and highest key by name and number.
 */
#include "util/music/note_data.h"

#include <fmt/format.h>

#include <algorithm>

#include "util/log.h"

// Splits the key into octave (key / 12) and pitch class (the remainder, always 0..11); for example
// 61 gives octave 5, index 1, "C#5".
std::string GetNoteName(unsigned key) {
  static constexpr const char* kPitch[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
  const unsigned octave = key / 12;
  return fmt::format("{}{}", kPitch[key - 12 * octave], octave);
}

void NoteData::PrintSummary() const {
  LogVerbose("  A total of {} tracks were added:", tracks.size());
  for (const NoteTrack& track : tracks) {
    // Low and high start at opposite ends of 0..127 so the first key sets both; a track without
    // keys prints low 127 (G10) and high 0 (C0).
    unsigned low = 127, high = 0;
    double first = 0.0, last = 0.0;
    bool any = false;
    for (const NoteKey& key : track.keys) {
      low = std::min<unsigned>(low, key.key);
      high = std::max<unsigned>(high, key.key);
      for (const double event : key.events) {
        // Note-offs are stored negated, so the absolute value is the beat; `any` makes the first
        // event set both bounds, which stay 0.0 when the track has no events.
        const double beat = event < 0.0 ? -event : event;
        if (!any || beat < first) first = beat;
        if (!any || beat > last) last = beat;
        any = true;
      }
    }
    LogVerbose(
        "      {} note events, {} different, first at {:.2f}, last at {:2f}, low/high {}/{} "
        "({}/{})\n",
        track.note_events, track.keys.size(), first, last, GetNoteName(low), GetNoteName(high), low,
        high);
  }
}
