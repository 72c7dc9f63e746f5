// "The Ferry That Always Waits": 136 bpm progressive house in E major, Emaj9 - C#m7 -
// Amaj9 - Bsus, two bars each. Warm and patient: bells and plucks first, the beat only
// after a minute, a long lead line at the top, and a quiet landing.
#include "../arrange.h"
#include "pieces.h"

namespace musicgen {

// The piece falls into 32-beat blocks: bells alone from 0 to 64, the beat from 64 to 192, a
// breakdown to 224, the beat again to 352, and the chime alone to the end at 384.
Score HeyTombel09() {
  Score s;
  s.title = "The Ferry That Always Waits";
  s.bpm = 136;
  s.length_beats = 384;
  s.sidechain_key = 36;

  // Eight beats per chord, so the four chords repeat every 32 beats and each section edge below
  // falls at the start of a cycle.
  const Progression prog({{"E1", "E3 B3 D#4 F#4 G#4"},
                          {"C#2", "C#3 G#3 B3 E4"},
                          {"A1", "A2 E3 G#3 B3 C#4"},
                          {"B1", "B2 F#3 B3 E4"}},
                         8);

  Part& kick = s.add("Kick", Instrument::Kick, 0.8f);
  Part& clap = s.add("Clap", Instrument::Clap, 0.26f);
  clap.reverb = 0.4f;
  Part& hat = s.add("Hat", Instrument::HatClosed, 0.13f, 0.3f);
  Part& open_hat = s.add("Open Hat", Instrument::HatOpen, 0.1f, -0.2f);
  Part& bass = s.add("Bass", Instrument::Bass, 0.45f);
  bass.tone.cutoff = 160;
  bass.duck = 0.6f;
  Part& pad = s.add("Pad", Instrument::Pad, 0.17f);
  pad.reverb = 0.6f;
  pad.duck = 0.45f;
  Part& pluck = s.add("Pluck", Instrument::Pluck, 0.14f, -0.25f);
  pluck.delay = 0.45f;
  pluck.reverb = 0.3f;
  Part& bell = s.add("Bell", Instrument::Bell, 0.15f, 0.3f);
  bell.reverb = 0.6f;
  bell.delay = 0.3f;
  Part& lead = s.add("Lead", Instrument::Lead, 0.17f);
  lead.tone.cutoff = 1500;
  lead.delay = 0.35f;
  lead.reverb = 0.45f;

  Sustain(pad, prog, 0, 384, 76);
  Arpeggio(pluck, prog, 32, 352, "0 2 1 3 2 4 3 1'", 0.5, 84, 0.5, 12);

  // The chime's durations add up to 32 beats, so the first loop plays it at 0 and 32 and each
  // later loop plays it once, an octave up in the breakdown.
  const char* chime = "G#5:2 F#5:2 E5:2 B4:2 C#5:3 E5:1 B4:4 C#5:2 E5:2 F#5:4 D#5:3 B4:1 F#5:4";
  for (double b = 0; b < 64; b += 32) Melody(bell, b, chime, 84);
  for (double b = 192; b < 224; b += 32) Melody(bell, b, chime, 90, 12);
  for (double b = 352; b < 384; b += 32) Melody(bell, b, chime, 76);

  // Both main sections share one beat: to is 192 or 352, and the clap and open hat join 16 and 32
  // beats after each section starts.
  for (double from : {64.0, 224.0}) {
    const double to = from == 64 ? 192 : 352;
    Repeat(kick, from, to, "x", 36, 1);
    Repeat(clap, from + 16, to, ".x", 39, 1);
    Repeat(hat, from, to, "..x.", 42, 0.25);
    Repeat(open_hat, from + 32, to, ".x", 46, 0.5);
    BassLine(bass, prog, from, to, ".R.R.R.O", 0.5);
  }

  // Each phrase sums to 32 beats and Melody's result is the next phrase's start, so the lead plays
  // a then b from 128 to 192, and the pair twice from 256 to 384.
  const char* a = "B5:3 G#5:1 F#5:2 E5:2 G#5:3 F#5:1 E5:2 C#5:2 C#5:3 B4:1 C#5:2 E5:2 F#5:6 .:2";
  const char* b = "E6:3 D#6:1 B5:2 G#5:2 C#6:3 B5:1 G#5:4 A5:2 G#5:2 E5:2 C#5:2 D#5:4 F#5:4";
  double beat = 128;
  for (const char* phrase : {a, b}) beat = Melody(lead, beat, phrase, 96);
  beat = 256;
  for (const char* phrase : {a, b, a, b}) beat = Melody(lead, beat, phrase, 100);
  return s;
}

}  // namespace musicgen
