// Score model and notation helpers.
#include "score.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace musicgen {

// Returns a reference to the stored part rather than to the local copy, so notes and controls
// written through it land in the score.
Part& Score::add(const std::string& name, Instrument instrument, float gain, float pan) {
  Part p;
  p.name = name;
  p.instrument = instrument;
  p.tone = DefaultTone(instrument);
  p.gain = gain;
  p.pan = pan;
  parts.push_back(std::move(p));
  return parts.back();
}

namespace {

// Rounds to the nearest of the 480 ticks in a beat: 0.3337 becomes round(160.18) = 160 ticks, that
// is 160/480 beats.
double Snap(double beat) { return std::round(beat * kTicksPerBeat) / kTicksPerBeat; }

// Takes a plain number or a fraction "a/b", so "3/2" gives 1.5. A conversion failure on either
// side of the slash is rethrown as one runtime_error that quotes the whole text.
double ParseBeats(const std::string& text) {
  const size_t slash = text.find('/');
  try {
    if (slash == std::string::npos) return std::stod(text);
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
  } catch (const std::exception&) {
    throw std::runtime_error("not a length in beats: \"" + text + "\"");
  }
}

}  // namespace

void Finalise(Score& score) {
  // The song end is snapped as well, so it is compared with note times on the same grid.
  const double end_of_song = Snap(score.length_beats);
  for (Part& part : score.parts) {
    std::vector<Note> notes;
    for (Note n : part.notes) {
      // The key is checked before any note is dropped, so a bad key throws even on a note lying
      // outside the song.
      if (n.key < 0 || n.key > 127)
        throw std::runtime_error(part.name + ": key " + std::to_string(n.key) + " out of range");
      const double start = Snap(n.start);
      double end = std::min(Snap(n.start + n.length), end_of_song);
      // Notes starting before beat zero or at or after the end are dropped, not moved.
      if (start < 0 || start >= end_of_song) continue;
      // A note that snaps to zero length gets one tick. This stays inside the song, because start
      // lies below the end and both sit on the grid.
      if (end <= start) end = start + 1.0 / kTicksPerBeat;
      n.start = start;
      n.length = end - start;
      n.velocity = std::clamp(n.velocity, 1, 127);
      notes.push_back(n);
    }
    // One key of one part sounds once at a time: a later note cuts an earlier one, and of
    // two notes on the same tick only the louder stays.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
      // Sorting by key, then start, makes each key's notes adjacent and in time order, so the pass
      // below only compares a note with the last one kept. The stable sort keeps written order
      // among equal key and start.
      return a.key != b.key ? a.key < b.key : a.start < b.start;
    });
    std::vector<Note> kept;
    for (const Note& n : notes) {
      if (!kept.empty() && kept.back().key == n.key) {
        Note& prev = kept.back();
        if (prev.start == n.start) {
          // The comparison is strict, so on equal velocity the note written first stays.
          if (n.velocity > prev.velocity) prev = n;
          continue;
        }
        // For example, a note at beat 0 of length 2 followed by the same key at beat 1 is cut to
        // length 1.
        if (prev.start + prev.length > n.start) prev.length = n.start - prev.start;
      }
      kept.push_back(n);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Note& a, const Note& b) {
      // Restores time order; notes sharing a start run from low key to high.
      return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    part.notes = std::move(kept);

    for (Control& c : part.controls) {
      // Controls before zero move to beat 0, where notes there would be dropped instead.
      c.beat = std::max(0.0, Snap(c.beat));
      c.value = std::clamp(c.value, 1, 127);
    }
    std::stable_sort(part.controls.begin(), part.controls.end(),
                     [](const Control& a, const Control& b) { return a.beat < b.beat; });
    part.controls.erase(std::remove_if(part.controls.begin(), part.controls.end(),
                                       [&](const Control& c) { return c.beat >= end_of_song; }),
                        part.controls.end());
  }
}

int Key(const std::string& name) {
  static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
    throw std::runtime_error("not a note name: \"" + name + "\"");
  // The table is indexed by letter minus 'A'. "F#3" gives 5, plus 1 for the sharp, and octave 3
  // gives (3+1)*12 + 6 = 54.
  int semitone = kSemitone[name[0] - 'A'];
  size_t i = 1;
  // Only one accidental is read. It may cross the octave: "Cb4" gives 5*12 - 1 = 59, the same key
  // as "B3".
  if (name[i] == '#') {
    ++semitone;
    ++i;
  } else if (name[i] == 'b') {
    --semitone;
    ++i;
  }
  int octave = 0;
  try {
    size_t used = 0;
    // stoi takes a sign, so "C-1" is key 0. The check on `used` rejects trailing text such as
    // "C4x".
    octave = std::stoi(name.substr(i), &used);
    if (i + used != name.size()) throw std::invalid_argument(name);
  } catch (const std::exception&) {
    throw std::runtime_error("not a note name: \"" + name + "\"");
  }
  return (octave + 1) * 12 + semitone;
}

std::vector<int> Chord(const std::string& names) {
  std::vector<int> keys;
  std::istringstream in(names);
  // Any whitespace separates names. An empty string gives no keys, and one bad name throws.
  for (std::string n; in >> n;) keys.push_back(Key(n));
  return keys;
}

double Melody(Part& part, double start, const std::string& line, int velocity, int transpose,
              double gate) {
  std::istringstream in(line);
  double beat = start;
  for (std::string token; in >> token;) {
    bool accent = false;
    // The accent mark is taken off before the colon split, so it must be the token's last
    // character.
    if (token.back() == '!') {
      accent = true;
      token.pop_back();
    }
    const size_t colon = token.find(':');
    if (colon == std::string::npos) throw std::runtime_error("no length in \"" + token + "\"");
    const std::string pitch = token.substr(0, colon);
    const double length = ParseBeats(token.substr(colon + 1));
    if (pitch != ".") {
      // The default velocity 96 becomes 120 with an accent, and anything from 103 up is capped at
      // 127.
      const int v = accent ? std::min(127, velocity + 24) : velocity;
      // The gate shortens only the sounding note, not the step. A 1-beat token with gate 0.92
      // sounds for 0.92 beats, and the next token still starts a full beat later.
      part.note(beat, length * gate, Key(pitch) + transpose, v);
    }
    // Rests advance the beat too. Transposed keys are range-checked later, in Finalise.
    beat += length;
  }
  return beat;
}

}  // namespace musicgen
