// "Harnfest 2019": 75 bpm trip-hop in G minor. Gm9 - Ebmaj7 - Cm9 - D7, one bar each;
// a dusty half-time beat, electric piano chords, a round bass and a bell line on top.
#include "../arrange.h"
#include "pieces.h"

namespace musicgen {

Score Harnfest2019() {
  Score s;
  s.title = "Harnfest 2019";
  s.bpm = 75;
  s.length_beats = 208;
  s.sidechain_key = 36;
  s.delay_beats = 0.75;

  const Progression prog({{"G1", "G3 Bb3 D4 F4 A4"},
                          {"Eb2", "G3 Bb3 D4 Eb4"},
                          {"C2", "C3 Eb3 G3 Bb3 D4"},
                          {"D2", "D3 F#3 A3 C4"}},
                         4);

  Part& kick = s.add("Kick", Instrument::Kick, 0.8f);
  kick.tone.decay = 0.4f;
  Part& keys = s.add("Keys", Instrument::EPiano, 0.26f);
  keys.reverb = 0.3f;
  keys.delay = 0.15f;
  Part& snare = s.add("Snare", Instrument::Snare, 0.4f, 0.05f);
  snare.tone.decay = 0.18f;
  snare.reverb = 0.35f;
  Part& hats = s.add("Hats", Instrument::HatClosed, 0.14f, 0.3f);
  Part& rim = s.add("Rim", Instrument::Rim, 0.15f, -0.3f);
  Part& bass = s.add("Bass", Instrument::Bass, 0.5f);
  bass.tone.cutoff = 120;
  bass.tone.env_octaves = 1.5f;
  Part& pad = s.add("Pad", Instrument::Pad, 0.12f);
  pad.tone.cutoff = 900;
  pad.reverb = 0.6f;
  Part& bell = s.add("Bell", Instrument::Bell, 0.15f, 0.2f);
  bell.reverb = 0.5f;
  bell.delay = 0.35f;

  // Keys first and all the way through: the second track of the note data.
  Stabs(keys, prog, 0, 208, "x.......o..x....", 0.25, 3.0);
  Sustain(pad, prog, 32, 208, 70);
  pad.control(32, 1, 50);
  Sweep(pad, 1, 96, 128, 50, 115, 1);
  pad.control(160, 1, 50);

  // A lazy beat: the kick skips, the snare lands late on two and four, the hats swing.
  for (double from : {16.0, 112.0}) {
    const double to = from == 16.0 ? 96.0 : 192.0;
    Repeat(kick, from, to, "x.....x...x.....x.......x.....x.", 36, 0.25);
    Repeat(snare, from, to, "....x.......x...", 38, 0.25);
    for (double b = from; b < to; b += 0.5) {
      hats.note(b, 0.1, 42, 96);
      hats.note(b + 0.33, 0.08, 42, 52);  // the swung sixteenth
    }
    BassLine(bass, prog, from, to, "R-----R.F-..R-O.", 0.25, 100, 0.9);
  }
  Repeat(rim, 96, 112, "....x.......x..o", 37, 0.25);
  BassLine(bass, prog, 96, 112, "R---------------", 0.25, 80, 0.95);

  const char* line = "D5:1.5 Bb4:0.5 A4:1 G4:1 Bb4:2 G4:1 Eb4:1 C5:1.5 Bb4:0.5 G4:2 A4:2 F#4:2";
  const char* answer = "G5:1 F5:1 D5:2 Eb5:1 D5:1 Bb4:2 C5:1 D5:1 Eb5:1 G5:1 F#5:3 .:1";
  double beat = 48;
  for (const char* phrase : {line, answer, line, answer}) beat = Melody(bell, beat, phrase, 92);
  beat = 128;
  for (const char* phrase : {line, answer, line, answer}) beat = Melody(bell, beat, phrase, 98, 12);
  return s;
}

}  // namespace musicgen
