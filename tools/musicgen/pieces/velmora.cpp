// "Velmora": liquid drum and bass in E minor. The production counts 666 beats a minute,
// four to each quarter note of a 166.5 bpm groove, so here one beat is a sixteenth and a
// bar is sixteen beats. Em9 - Cmaj9 - Am9 - B7sus, two bars each.
#include "../arrange.h"
#include "pieces.h"

namespace musicgen {

Score Velmora() {
  constexpr double kBar = 16;
  Score s;
  s.title = "Velmora";
  s.bpm = 666;
  s.length_beats = 108 * kBar;
  s.sidechain_key = 36;
  s.delay_beats = 6;  // a dotted eighth of the groove

  const Progression prog({{"E1", "E3 G3 B3 D4 F#4"},
                          {"C2", "C3 E3 G3 B3 D4"},
                          {"A1", "A2 C3 E3 G3 B3"},
                          {"B1", "B2 E3 F#3 A3"}},
                         2 * kBar);

  Part& kick = s.add("Kick", Instrument::Kick, 0.8f);
  kick.tone.decay = 0.22f;
  Part& snare = s.add("Snare", Instrument::Snare, 0.42f);
  snare.reverb = 0.3f;
  Part& hats = s.add("Hats", Instrument::HatClosed, 0.14f, 0.25f);
  Part& reese = s.add("Reese", Instrument::Reese, 0.3f);
  reese.duck = 0.4f;
  Part& sub = s.add("Sub", Instrument::Sub, 0.5f);
  sub.duck = 0.3f;
  Part& pad = s.add("Pad", Instrument::Pad, 0.16f);
  pad.reverb = 0.6f;
  Part& keys = s.add("Keys", Instrument::EPiano, 0.22f, -0.1f);
  keys.reverb = 0.35f;
  keys.delay = 0.2f;
  Part& lead = s.add("Lead", Instrument::Lead, 0.17f, 0.15f);
  lead.tone.cutoff = 2400;
  lead.delay = 0.35f;
  lead.reverb = 0.4f;

  const double intro = 8 * kBar, drop = 16 * kBar, breakdown = 48 * kBar, drop2 = 64 * kBar,
               outro = 96 * kBar, end = 108 * kBar;

  Sustain(pad, prog, 0, drop, 80);
  Sustain(pad, prog, breakdown, drop2, 84);
  Sustain(pad, prog, outro, end, 76);
  pad.control(0, 1, 30);
  Sweep(pad, 1, breakdown, drop2, 30, 120, 8);
  pad.control(outro, 1, 30);

  // Keys: chords on the groove's offbeats, played as the progression changes.
  Stabs(keys, prog, 0, breakdown, "x.....x...x.....", 1, 3.5);
  Stabs(keys, prog, breakdown, drop2, "x...............", 1, 14);
  Stabs(keys, prog, drop2, end, "x.....x...x.....", 1, 3.5);

  for (double from : {drop, drop2}) {
    const double to = from == drop ? breakdown : outro;
    Repeat(kick, from, to, "x.........x.....", 36, 1);
    Repeat(snare, from, to, "....x..o....x...", 38, 1);
    Repeat(hats, from, to, "x.o.x.ooo.x.x.o.", 42, 1);
    BassLine(sub, prog, from, to, "R-------R---F---", 1, 100, 0.95);
    BassLine(reese, prog, from, to, "R-----R---O-R---", 1, 90, 0.95);
  }
  Repeat(hats, intro, drop, "o.o.o.o.o.o.o.o.", 42, 1);
  BassLine(reese, prog, intro, drop, "R---------------", 1, 70, 0.95);
  reese.control(0, 74, 20);
  Sweep(reese, 74, intro, drop, 20, 100, 16);
  reese.control(breakdown, 74, 60);
  reese.control(drop2, 74, 110);

  // The lead sings in quarter notes of the groove, four beats each.
  const char* a = "B4:8 A4:4 G4:4 F#4:8 E4:8 E4:4 G4:4 B4:8 D5:12 .:4 C5:8 B4:4 A4:4 G4:8 E4:8 F#4:16 A4:8 .:8";
  const char* b = "E5:8 D5:8 B4:12 .:4 G4:8 A4:4 B4:4 C5:8 B4:8 A4:8 G4:4 E4:4 C5:8 B4:8 B4:16 F#4:8 .:8";
  double beat = breakdown + 4 * kBar;
  for (const char* phrase : {a}) beat = Melody(lead, beat, phrase, 90);
  beat = drop2;
  for (const char* phrase : {a, b, a, b}) beat = Melody(lead, beat, phrase, 100);
  return s;
}

}  // namespace musicgen
