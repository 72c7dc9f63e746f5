// "Copper Rain Vale": 128 bpm melodic techno in F# minor. F#m - D - A - E, two bars each;
// a rolling sixteenth bass, a delayed pluck arpeggio like rain on copper, a lead that
// arrives late and a shaker that never quite repeats.
#include "../arrange.h"
#include "pieces.h"

namespace musicgen {

Score CopperRainVale() {
  Score s;
  s.title = "Copper Rain Vale";
  s.bpm = 128;
  s.length_beats = 416;
  s.sidechain_key = 36;

  const Progression prog({{"F#1", "F#3 A3 C#4 E4"},
                          {"D1", "D3 F#3 A3 C#4"},
                          {"A1", "E3 A3 C#4 E4"},
                          {"E1", "E3 G#3 B3 E4"}},
                         8);

  Part& kick = s.add("Kick", Instrument::Kick, 0.85f);
  Part& snare = s.add("Snare", Instrument::Snare, 0.22f, 0.1f);
  snare.reverb = 0.4f;
  Part& hat = s.add("Hat", Instrument::HatClosed, 0.14f, 0.3f);
  Part& shaker = s.add("Shaker", Instrument::Shaker, 0.09f, -0.35f);
  Part& tom = s.add("Tom", Instrument::Tom, 0.3f, -0.15f);
  Part& crash = s.add("Crash", Instrument::Crash, 0.18f, 0.2f);
  crash.reverb = 0.3f;
  Part& bass = s.add("Bass", Instrument::Bass, 0.42f);
  bass.tone.cutoff = 260;
  bass.tone.filter_decay = 0.08f;
  bass.duck = 0.7f;
  Part& arp = s.add("Rain", Instrument::Pluck, 0.15f, -0.25f);
  arp.tone.cutoff = 1200;
  arp.delay = 0.5f;
  arp.reverb = 0.35f;
  Part& pad = s.add("Pad", Instrument::Pad, 0.15f);
  pad.reverb = 0.6f;
  pad.duck = 0.4f;
  Part& lead = s.add("Lead", Instrument::Lead, 0.18f, 0.1f);
  lead.delay = 0.3f;
  lead.reverb = 0.4f;

  Sustain(pad, prog, 0, 416, 74);
  Arpeggio(arp, prog, 0, 64, "0 1 2 3 1 2 3 0'", 0.5, 76, 0.5, 12);
  Arpeggio(arp, prog, 64, 352, "0 2 1 3 2 0' 3 1'", 0.25, 90, 0.55, 12);
  Arpeggio(arp, prog, 352, 400, "0 1 2 3 1 2 3 0'", 0.5, 70, 0.5, 12);

  Repeat(kick, 32, 192, "x", 36, 1);
  Repeat(kick, 224, 384, "x", 36, 1);
  Repeat(snare, 64, 192, ".x", 38, 1);
  Repeat(snare, 256, 384, ".x", 38, 1);
  Repeat(hat, 32, 192, "o.x.", 42, 0.25);
  Repeat(hat, 224, 384, "o.x.", 42, 0.25);
  // Rain: a shaker whose hits are drawn from a seeded generator, so every bar differs but
  // every build is the same.
  Rng rng(2718);
  for (double b = 16; b < 400; b += 0.25) {
    if (rng.unit() < 0.45f) shaker.note(b, 0.1, 70, rng.range(40, 100));
  }
  for (double bar = 60; bar < 384; bar += 64) {
    Melody(tom, bar, "A2:0.5 F#2:0.5 D2:0.5 A1:0.5", 100);
  }
  for (double b : {64.0, 128.0, 224.0, 288.0}) crash.note(b, 1, 49, 110);

  BassLine(bass, prog, 32, 192, ".RRR", 0.25, 100, 0.7);
  BassLine(bass, prog, 192, 224, "R-------", 1, 80, 0.95);
  BassLine(bass, prog, 224, 384, ".RRO", 0.25, 100, 0.7);

  const char* a = "C#5:3 B4:1 A4:2 F#4:2 A4:3 B4:1 C#5:2 E5:2 E5:3 C#5:1 B4:2 A4:2 G#4:6 .:2";
  const char* b = "F#5:2 E5:2 C#5:2 A4:2 D5:3 C#5:1 A4:4 C#5:2 E5:2 A5:2 G#5:2 B5:4 G#5:4";
  double beat = 160;
  for (const char* phrase : {a, b}) beat = Melody(lead, beat, phrase, 96);
  beat = 256;
  for (const char* phrase : {a, b, a, b}) beat = Melody(lead, beat, phrase, 100);
  return s;
}

}  // namespace musicgen
