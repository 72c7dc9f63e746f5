// The score of a soundtrack: parts (one per instrument and per note-data track) holding
// notes and controller changes in beats, plus the small notation the pieces are written
// in. The synthesiser plays it and the MIDI writer writes it, so sound and notes agree.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace musicgen {

// Ticks per beat of the written note data; the score is snapped to it before anything
// plays or writes it.
inline constexpr int kTicksPerBeat = 480;

enum class Instrument {
  Kick, Snare, Clap, HatClosed, HatOpen, Ride, Crash, Tom, Rim, Shaker,
  Bass, Sub, Acid, Reese, Pad, Lead, Pluck, Bell, EPiano, Stab,
};

// Sound-design knobs; each instrument reads the ones that matter to it.
struct Tone {
  float attack = 0.005f;   // seconds
  float decay = 0.25f;     // seconds
  float sustain = 0.7f;    // level
  float release = 0.15f;   // seconds
  float cutoff = 2500.0f;  // Hz
  float resonance = 0.2f;  // 0..1
  float env_octaves = 2.0f;      // filter envelope depth
  float filter_decay = 0.25f;    // seconds
  float detune = 0.12f;          // semitones between unison voices
  int voices = 1;
  float brightness = 1.0f;       // instrument-specific colour
  float vibrato = 0.0f;          // semitones
};

// The instrument's own sound, before a part changes anything.
Tone DefaultTone(Instrument instrument);

struct Note {
  double start = 0;   // beats
  double length = 0;  // beats
  int key = 60;       // MIDI key, 60 = middle C (C4 in this notation)
  int velocity = 100;
};

struct Control {
  double beat = 0;
  int number = 74;
  int value = 64;  // 1..127: the player reads 0 as no range at all
};

struct Part {
  std::string name;
  Instrument instrument = Instrument::Lead;
  Tone tone;
  float gain = 0.5f;
  float pan = 0.0f;     // -1 left .. 1 right
  float reverb = 0.0f;  // send levels
  float delay = 0.0f;
  float duck = 0.0f;    // how far the kick pumps it, 0..1
  std::vector<Note> notes;
  std::vector<Control> controls;

  void note(double start, double length, int key, int velocity = 100) {
    notes.push_back({start, length, key, velocity});
  }
  void control(double beat, int number, int value) { controls.push_back({beat, number, value}); }
};

struct Score {
  std::string title;
  double bpm = 120;
  double length_beats = 0;  // the song ends here; tails are cut at the end
  int beats_per_bar = 4;
  int sidechain_key = -1;   // key whose notes in the part named "Kick" pump ducked parts
  double delay_beats = 0.75;  // echo time of the delay send
  std::deque<Part> parts;  // a deque, so that references to parts survive adding more

  Part& add(const std::string& name, Instrument instrument, float gain, float pan = 0.0f);
  double seconds(double beat) const { return beat * 60.0 / bpm; }
};

// Snaps every time to the tick grid, clips notes at the song's end, and resolves
// overlapping notes of one key in one part (the earlier is cut where the later starts),
// so that every note-on has its own note-off and the note data reads as written.
void Finalise(Score& score);

// ---- notation -----------------------------------------------------------------------

// "C4" = 60, "F#3" = 54, "Bb2" = 46. Throws on anything else.
int Key(const std::string& name);

// A chord from space-separated note names: "B2 F#3 D4".
std::vector<int> Chord(const std::string& names);

// Writes a line of notes starting at `start`: tokens "<note>:<beats>" play, ".:<beats>"
// rests, and "<note>:<beats>!" accents. Beats may be fractions such as "1/3". Returns the
// beat after the last token.
double Melody(Part& part, double start, const std::string& line, int velocity = 96,
              int transpose = 0, double gate = 0.92);

// Deterministic pseudo-random numbers for humanising and variations.
class Rng {
 public:
  explicit Rng(uint32_t seed) : _state(seed ? seed : 1u) {}
  uint32_t next() {
    _state ^= _state << 13;
    _state ^= _state >> 17;
    _state ^= _state << 5;
    return _state;
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
  float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }

 private:
  uint32_t _state;
};

// ---- the pieces ---------------------------------------------------------------------

struct Piece {
  std::string id;  // what the command line names
  std::function<Score()> build;
};

const std::vector<Piece>& Pieces();

}  // namespace musicgen
