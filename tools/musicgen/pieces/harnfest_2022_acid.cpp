// "Harnfest 2022 Acid": slow acid at 75 bpm in A minor. A sixteenth-note bass line
// through a resonant filter whose cutoff rides controller 74 (the same controller the
// note data carries), over a broken beat, with pads and bells once it has opened up.
// After the first drop closes, a dark interlude and a build-up lead into a second drop
// (beats 288 to 344) that ends the piece with a short tail.
#include "../arrange.h"
#include "pieces.h"

namespace musicgen {

Score Harnfest2022Acid() {
  Score s;
  s.title = "Harnfest 2022 Acid";
  s.bpm = 75;
  s.length_beats = 352;
  s.sidechain_key = 36;

  const Progression prog({{"A1", "A3 C4 E4 G4 B4"},
                          {"A1", "A3 C4 E4 G4 B4"},
                          {"F1", "F3 A3 C4 E4 G4"},
                          {"G1", "G3 B3 D4 F4 A4"}},
                         4);

  Part& acid = s.add("Acid", Instrument::Acid, 0.34f);
  acid.delay = 0.15f;
  acid.duck = 0.3f;
  Part& kick = s.add("Kick", Instrument::Kick, 0.8f);
  kick.tone.decay = 0.42f;
  Part& snare = s.add("Snare", Instrument::Snare, 0.36f, 0.05f);
  snare.reverb = 0.3f;
  Part& clap = s.add("Clap", Instrument::Clap, 0.22f, -0.1f);
  clap.reverb = 0.4f;
  Part& hats = s.add("Hats", Instrument::HatClosed, 0.13f, 0.3f);
  Part& sub = s.add("Sub", Instrument::Sub, 0.32f);
  sub.duck = 0.5f;
  Part& pad = s.add("Pad", Instrument::Pad, 0.13f);
  pad.tone.cutoff = 1300;
  pad.reverb = 0.6f;
  pad.duck = 0.4f;
  Part& bell = s.add("Bell", Instrument::Bell, 0.13f, 0.25f);
  bell.reverb = 0.5f;
  bell.delay = 0.35f;

  // Two bars of line, the second answering the first; accents ('!') open the filter.
  const char* line_a = "A1:1/4 A1:1/4 A2:1/4! A1:1/4 C2:1/4 A1:1/4 E2:1/4! A1:1/4 "
                       "G1:1/4 A1:1/4 A2:1/4! A1:1/4 Bb1:1/4 A1:1/4 E2:1/4 G2:1/4!";
  const char* line_b = "A1:1/4 .:1/4 A2:1/4! G2:1/4 E2:1/4 .:1/4 C2:1/4! D2:1/4 "
                       "E2:1/4 A1:1/4 .:1/4 A2:1/4! C3:1/4! A2:1/4 G2:1/4 E2:1/4";
  const int shift[] = {0, 0, -4, -2};  // follows the chords: A, A, F, G
  for (double bar = 0; bar < 348; bar += 4) {
    const int t = shift[static_cast<int>(bar / 4) % 4];
    Melody(acid, bar, static_cast<int>(bar / 4) % 2 ? line_b : line_a, 96, t, 0.7);
  }
  Sweep(acid, 74, 0, 64, 8, 90, 0.5);
  Sweep(acid, 74, 64, 80, 90, 122, 0.5);
  acid.control(80, 74, 40);
  Sweep(acid, 74, 96, 160, 40, 127, 0.5);
  Sweep(acid, 74, 160, 192, 127, 60, 0.5);
  Sweep(acid, 74, 192, 224, 60, 5, 0.5);
  Sweep(acid, 74, 224, 256, 5, 30, 0.5);
  Sweep(acid, 74, 256, 288, 30, 112, 0.5);
  acid.control(288, 74, 70);
  Sweep(acid, 74, 292, 340, 70, 127, 0.5);
  Sweep(acid, 74, 340, 352, 127, 10, 0.5);

  for (double from : {16.0, 96.0, 288.0}) {
    const double to = from == 16.0 ? 80.0 : from == 96.0 ? 192.0 : 344.0;
    Repeat(kick, from, to, "x.....x...x..x..", 36, 0.25);
    Repeat(snare, from, to, "....x.......x...", 38, 0.25);
    Repeat(hats, from, to, "xoxoxoXoxoxoxoXo", 42, 0.25);
    BassLine(sub, prog, from, to, "R-------", 0.5, 96, 0.95);
  }
  // The build-up: a straight kick and open hats, and a snare roll into the drop.
  Repeat(kick, 256, 284, "x...x...x...x...", 36, 0.25);
  Repeat(hats, 264, 288, "..x...x...x...X.", 42, 0.25);
  Repeat(snare, 280, 284, "x...x...x...x...", 38, 0.25);
  Repeat(snare, 284, 288, "xoxoxoxoXxXxXxXx", 38, 0.25);
  // The last hit, with the sub holding the root under the tail.
  kick.note(344, 0.5, 36, 110);
  sub.note(344, 6, Key("A1"), 90);

  Repeat(clap, 112, 192, "............x...", 39, 0.25);
  Repeat(clap, 296, 344, "............x...", 39, 0.25);
  Sustain(pad, prog, 80, 352, 74);
  pad.control(80, 1, 60);
  Sweep(pad, 1, 160, 192, 60, 125, 1);
  Sweep(pad, 1, 192, 256, 125, 30, 1);
  Sweep(pad, 1, 256, 288, 30, 100, 1);

  const char* bells = "E5:1 G5:1 B5:2 A5:1 G5:1 E5:2 C6:2 B5:1 G5:1 A5:4";
  for (double b = 112; b < 192; b += 16) Melody(bell, b, bells, 88);
  for (double b = 224; b < 256; b += 16) Melody(bell, b, bells, 64);
  for (double b = 296; b < 344; b += 16) Melody(bell, b, bells, 92);
  return s;
}

}  // namespace musicgen
