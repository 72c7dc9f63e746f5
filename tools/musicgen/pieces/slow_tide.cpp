// "Slow Tide": 128 bpm deep house in D minor. Dm9 - Bbmaj9 - Gm9 - A7sus, one bar each;
// stabs through a delay, a rounded bass, a pluck melody that comes and goes like a tide.
#include "../arrange.h"
#include "pieces.h"

namespace musicgen {

// The beat runs from 32 to 192 and from 224 to 352. In the breakdown between them only the pad,
// one stab per bar and the pluck remain. After 352, hats and a long bass note run on to 368 and
// the pad to 384.
Score SlowTide() {
  Score s;
  s.title = "Slow Tide";
  s.bpm = 128;
  s.length_beats = 384;
  s.sidechain_key = 36;

  // Four beats per chord, so the progression turns over every 16 beats, the length of each pluck
  // phrase.
  const Progression prog({{"D2", "D3 F3 A3 C4 E4"},
                          {"Bb1", "Bb2 D3 F3 A3 C4"},
                          {"G1", "G2 Bb2 D3 F3 A3"},
                          {"A1", "A2 D3 E3 G3 C#4"}},
                         4);

  Part& kick = s.add("Kick", Instrument::Kick, 0.85f);
  kick.tone.decay = 0.38f;
  Part& clap = s.add("Clap", Instrument::Clap, 0.3f, 0.05f);
  clap.reverb = 0.3f;
  Part& hat = s.add("Hat", Instrument::HatClosed, 0.15f, 0.25f);
  Part& open_hat = s.add("Open Hat", Instrument::HatOpen, 0.12f, -0.2f);
  Part& shaker = s.add("Shaker", Instrument::Shaker, 0.1f, -0.4f);
  Part& ride = s.add("Ride", Instrument::Ride, 0.08f, 0.35f);
  Part& bass = s.add("Bass", Instrument::Bass, 0.5f);
  bass.tone.cutoff = 140;
  bass.duck = 0.55f;
  Part& stab = s.add("Stab", Instrument::Stab, 0.16f, -0.1f);
  stab.delay = 0.45f;
  stab.reverb = 0.35f;
  stab.duck = 0.4f;
  Part& pad = s.add("Pad", Instrument::Pad, 0.16f);
  pad.tone.cutoff = 1100;
  pad.reverb = 0.6f;
  pad.duck = 0.5f;
  Part& pluck = s.add("Pluck", Instrument::Pluck, 0.2f, 0.2f);
  pluck.delay = 0.4f;
  pluck.reverb = 0.4f;

  Sustain(pad, prog, 0, 384, 78);
  Repeat(kick, 0, 192, "x", 36, 1);
  Repeat(kick, 224, 352, "x", 36, 1);
  Repeat(hat, 16, 192, ".o.x", 42, 0.5);
  Repeat(hat, 224, 368, ".o.x", 42, 0.5);
  Repeat(shaker, 32, 192, "oxox", 70, 0.25);
  Repeat(shaker, 224, 352, "oxox", 70, 0.25);
  Repeat(clap, 32, 192, ".x", 39, 1);
  Repeat(clap, 224, 352, ".x", 39, 1);
  Repeat(open_hat, 64, 192, "..x.....", 46, 0.5);
  Repeat(open_hat, 256, 352, "..x.....", 46, 0.5);
  Repeat(ride, 256, 352, "xoxo", 51, 1);

  BassLine(bass, prog, 32, 192, "R..R..O.R...F.R.", 0.25);
  BassLine(bass, prog, 224, 352, "R..R..O.R...F.R.", 0.25);
  BassLine(bass, prog, 352, 368, "R-------", 0.5, 80, 0.9);

  Stabs(stab, prog, 48, 192, "..x..x....x..x..", 0.25, 0.35);
  // The breakdown pattern has a single hit per four-beat bar, and the last argument rises from
  // 0.35 to 0.6, so each chord sounds once.
  Stabs(stab, prog, 192, 224, "x...............", 0.25, 0.6);
  Stabs(stab, prog, 224, 352, "..x..x....x..x.x", 0.25, 0.35);

  // The tide: a four-bar phrase that answers itself, an octave higher the second time round.
  const char* rise = "A4:1.5 C5:0.5 D5:1 E5:1 F5:1.5 E5:0.5 D5:2 C5:1 D5:1 A4:2 E5:1.5 D5:0.5 C#5:2";
  // Rise and fall each add up to 16 beats, one turn of the progression, so the phrases stay on the
  // chords: the first run fills 96 to 160, the octave-up run 192 to 224 and the last run 288 to
  // 320.
  const char* fall = "F5:1 E5:1 D5:1 A4:1 C5:2 Bb4:2 D5:1.5 C5:0.5 A4:2 E5:2 C#5:2";
  double beat = 96;
  for (const char* phrase : {rise, fall, rise, fall}) beat = Melody(pluck, beat, phrase, 96);
  beat = 192;
  for (const char* phrase : {rise, fall}) beat = Melody(pluck, beat, phrase, 84, 12);
  beat = 288;
  for (const char* phrase : {rise, fall}) beat = Melody(pluck, beat, phrase, 100);
  return s;
}

}  // namespace musicgen
