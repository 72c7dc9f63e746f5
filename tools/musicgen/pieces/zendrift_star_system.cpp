// "Zendrift Star System": 160 bpm in B dorian. A Bm9 - E9 vamp carries an intro of bells,
// a first main section led by the polysynth "MIDI 2077" (stabs below, melody above), a
// breakdown, a second section over D - A - E - Bm with a saw lead, and a return.
#include "../arrange.h"
#include "pieces.h"

namespace musicgen {

Score ZendriftStarSystem() {
  Score s;
  s.title = "Zendrift Star System";
  s.bpm = 160;
  s.length_beats = 448;
  s.sidechain_key = 36;

  const Progression vamp({{"B1", "B2 F#3 A3 C#4 D4"}, {"E2", "E3 G#3 B3 D4 F#4"}}, 8);
  const Progression turn({{"D2", "D3 A3 C#4 E4 F#4"},
                          {"A1", "A2 E3 B3 C#4 E4"},
                          {"E2", "E3 B3 D4 G#4 B4"},
                          {"B1", "B2 F#3 B3 D4 F#4"}},
                         8);
  // The polysynth's stabs stay on the keys its scene draws: Bm9 and a rootless E9.
  const Progression stab_voicing({{"B1", "F#3 B3 C#4 D4 F#4"}, {"E2", "B3 D4 F#4 G#4"}}, 8);

  Part& pad = s.add("Pad", Instrument::Pad, 0.2f);
  pad.reverb = 0.5f;
  pad.duck = 0.45f;
  Part& bass = s.add("Bass", Instrument::Bass, 0.5f);
  bass.duck = 0.6f;
  Part& poly = s.add("MIDI 2077", Instrument::Pluck, 0.26f, 0.1f);
  poly.tone.cutoff = 900;
  poly.tone.release = 0.35f;
  poly.tone.sustain = 0.25f;
  poly.tone.decay = 0.35f;
  poly.delay = 0.25f;
  poly.reverb = 0.3f;
  Part& arp = s.add("Arp", Instrument::Pluck, 0.13f, -0.35f);
  arp.delay = 0.35f;
  arp.reverb = 0.25f;
  arp.duck = 0.3f;
  Part& lead = s.add("Lead", Instrument::Lead, 0.2f, 0.05f);
  lead.delay = 0.3f;
  lead.reverb = 0.35f;
  Part& bell = s.add("Bell", Instrument::Bell, 0.17f, 0.25f);
  bell.reverb = 0.55f;
  bell.delay = 0.3f;
  Part& kick = s.add("Kick", Instrument::Kick, 0.85f);
  Part& clap = s.add("Clap", Instrument::Clap, 0.34f, -0.05f);
  clap.reverb = 0.2f;
  Part& hat = s.add("Hat", Instrument::HatClosed, 0.16f, 0.3f);
  Part& crash = s.add("Crash", Instrument::Crash, 0.2f, -0.2f);
  crash.reverb = 0.3f;

  // Pads and the controller its LFO follows: slow in the intro, faster as things build.
  Sustain(pad, vamp, 0, 224, 80);
  Sustain(pad, turn, 224, 352, 84);
  Sustain(pad, vamp, 352, 448, 76);
  pad.control(0, 1, 24);
  Sweep(pad, 1, 32, 64, 24, 120, 2);
  pad.control(192, 1, 40);
  Sweep(pad, 1, 208, 224, 40, 110, 1);
  pad.control(416, 1, 24);

  // Bass: long roots while it builds, offbeat eighths once the kick runs.
  BassLine(bass, vamp, 32, 64, "R-------", 1, 90, 0.95);
  BassLine(bass, vamp, 64, 192, ".R.R.R.O", 0.5);
  BassLine(bass, turn, 224, 352, ".R.R.R.O", 0.5);
  BassLine(bass, vamp, 352, 416, ".R.R.R.O", 0.5);

  // MIDI 2077: stabs from beat 68, the melody from 80 to 176.
  Stabs(poly, stab_voicing, 68, 180, "x..x..x...x..x..", 0.5, 0.45);
  const char* p1 = "F#5:1.5 E5:0.5 D5:1 E5:1 F#5:2 B4:2 C#5:1.5 D5:0.5 E5:1 F#5:1 G#5:3 .:1";
  const char* p2 = "A5:1.5 G#5:0.5 F#5:1 E5:1 F5:0.5 F#5:1.5 D5:2 E5:1 F#5:1 B5:2 A5:1 G#5:1 E5:2";
  const char* p3 = "B5:1 D6:1 B5:1 A5:1 F#5:2 D5:2 E5:1 F5:0.5 F#5:0.5 G#5:1 B5:1 D6:0.5 G6:0.5! D6:1 B5:2";
  const char* p4 = "F#5:3 E5:1 D5:2 C#5:2 B4:1 C#5:1 D5:1 E5:1 F#5:4";
  double beat = 80;
  for (const char* phrase : {p1, p2, p3, p4, p1, p3}) beat = Melody(poly, beat, phrase, 104);

  // Arpeggio: quiet in the intro, then under everything but the breakdown.
  Arpeggio(arp, vamp, 16, 64, "0 2 4 3 1 3 2 4'", 0.5, 70, 0.5, 12);
  Arpeggio(arp, vamp, 64, 192, "0 2 4 3 1 3 2 4'", 0.5, 92, 0.5, 12);
  Arpeggio(arp, vamp, 192, 224, "0 2 4 2", 1, 70, 0.6, 12);
  Arpeggio(arp, turn, 224, 352, "0 1 2 4 3 2 1 4'", 0.5, 92, 0.5, 12);
  Arpeggio(arp, vamp, 352, 432, "0 2 4 3 1 3 2 4'", 0.5, 84, 0.5, 12);

  // Saw lead over the second section.
  const char* l1 = "F#5:2 A5:2 C#6:3 .:1 E5:2 C#5:2 E5:1 F#5:1 E5:2 G#5:3 F#5:1 E5:2 B4:2 D5:2 C#5:2 B4:4";
  const char* l2 = "A5:1 F#5:1 A5:1 B5:1 C#6:2 D6:2 C#6:2 B5:1 A5:1 E5:4 B5:2 G#5:2 F#5:1 E5:1 F#5:2 D5:2 F#5:2 B4:4";
  beat = 224;
  for (const char* phrase : {l1, l2, l1, l2}) beat = Melody(lead, beat, phrase, 100);

  // Bells: the opening motif, the breakdown and the return.
  const char* motif = "B5:2 F#5:2 D6:4 C#6:2 B5:2 G#5:4";
  for (double b = 0; b < 32; b += 16) Melody(bell, b, motif, 90);
  for (double b = 192; b < 224; b += 16) Melody(bell, b, motif, 84);
  for (double b = 384; b < 448; b += 16) Melody(bell, b, motif, 80, 12);

  // Drums.
  Repeat(kick, 48, 64, "x", 36, 1);
  Repeat(kick, 64, 192, "x", 36, 1);
  Repeat(kick, 224, 416, "x", 36, 1);
  Repeat(clap, 64, 192, ".x", 39, 1);
  Repeat(clap, 224, 416, ".x", 39, 1);
  Repeat(hat, 32, 64, "..o.", 42, 0.25);
  Repeat(hat, 64, 192, "..x.", 42, 0.25);
  Repeat(hat, 224, 416, "o.xo", 42, 0.25);
  for (double b : {64.0, 128.0, 224.0, 288.0, 352.0}) crash.note(b, 1, 49, 110);
  return s;
}

}  // namespace musicgen
