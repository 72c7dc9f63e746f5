// "Ulvmark 2020": 140 bpm industrial electro in C minor, Cm - Ab - Fm - G, two bars each.
// Seventeen tracks of note data, one per sound, so that the scenes that draw the note
// data have a machine of many parts to show; the fifteenth, the lead, stays between C3
// and C8 in the note data's naming.
#include "../arrange.h"
#include "pieces.h"

namespace musicgen {

// The intro from 0 to 64 has rim and bells, with a kick lead-in from 32. The main beat runs from
// 64 to 192 and again from 224 to 352. The breakdown between them holds rim, bells, the lead's
// last phrase and the pad sweep. Kick and bells then close out to 384.
Score Ulvmark2020() {
  Score s;
  s.title = "Ulvmark 2020";
  s.bpm = 140;
  s.length_beats = 384;
  s.sidechain_key = 36;

  const Progression prog({{"C2", "C3 Eb3 G3 D4"},
                          {"Ab1", "Ab2 C3 Eb3 G3"},
                          {"F1", "F2 Ab2 C3 Eb3"},
                          {"G1", "G2 B2 D3 F3"}},
                         8);

  // Parts are added in note-data track order. The lead must stay fifteenth of the seventeen, so
  // any part added before it moves it.
  Part& kick = s.add("Kick", Instrument::Kick, 0.85f);
  Part& snare = s.add("Snare", Instrument::Snare, 0.3f);
  snare.reverb = 0.25f;
  Part& clap = s.add("Clap", Instrument::Clap, 0.25f, 0.1f);
  clap.reverb = 0.3f;
  Part& hat = s.add("Hat", Instrument::HatClosed, 0.13f, 0.3f);
  Part& open_hat = s.add("Open Hat", Instrument::HatOpen, 0.1f, -0.25f);
  Part& ride = s.add("Ride", Instrument::Ride, 0.07f, 0.4f);
  Part& crash = s.add("Crash", Instrument::Crash, 0.17f, -0.2f);
  crash.reverb = 0.3f;
  Part& tom = s.add("Tom", Instrument::Tom, 0.3f, 0.15f);
  Part& rim = s.add("Rim", Instrument::Rim, 0.14f, -0.4f);
  Part& shaker = s.add("Shaker", Instrument::Shaker, 0.08f, 0.45f);
  Part& bass = s.add("Bass", Instrument::Bass, 0.42f);
  bass.tone.brightness = 0.3f;  // mostly square: a harder edge
  bass.tone.cutoff = 220;
  bass.duck = 0.5f;
  Part& sub = s.add("Sub", Instrument::Sub, 0.35f);
  sub.duck = 0.6f;
  Part& stab = s.add("Stab", Instrument::Stab, 0.15f, -0.15f);
  stab.delay = 0.35f;
  stab.reverb = 0.3f;
  Part& pad = s.add("Pad", Instrument::Pad, 0.14f);
  pad.reverb = 0.5f;
  pad.duck = 0.4f;
  Part& lead = s.add("Lead", Instrument::Lead, 0.19f, 0.1f);
  lead.tone.detune = 0.15f;
  lead.delay = 0.3f;
  lead.reverb = 0.35f;
  Part& bell = s.add("Bell", Instrument::Bell, 0.13f, 0.3f);
  bell.reverb = 0.5f;
  Part& arp = s.add("Arp", Instrument::Pluck, 0.12f, -0.3f);
  arp.delay = 0.4f;
  arp.reverb = 0.2f;

  // Controller 1 on the pad holds at 40, rises from 40 to 120 across the breakdown and drops to 70
  // as the second section starts.
  Sustain(pad, prog, 0, 384, 72);
  pad.control(0, 1, 40);
  Sweep(pad, 1, 192, 224, 40, 120, 2);
  pad.control(224, 1, 70);

  // Each pass builds one main section: to is 192 or 352, the ride joins 64 beats in, a crash marks
  // every 64 beats, and a two-beat tom fill starts four beats before each 64-beat boundary (124,
  // 188, 284, 348).
  for (double from : {64.0, 224.0}) {
    const double to = from == 64 ? 192 : 352;
    Repeat(kick, from, to, "x", 36, 1);
    Repeat(snare, from, to, "....x.......x..o", 38, 0.25);
    Repeat(clap, from, to, ".x", 39, 1);
    Repeat(hat, from, to, "xoxo", 42, 0.25);
    Repeat(open_hat, from, to, "..x.", 46, 0.5);
    Repeat(shaker, from, to, "oxoo", 70, 0.25);
    BassLine(bass, prog, from, to, "R.RO.RF.", 0.5);
    BassLine(sub, prog, from, to, "R-------", 0.5, 100, 0.95);
    Stabs(stab, prog, from, to, "x..x..x.", 0.5, 0.35, 12);
    Arpeggio(arp, prog, from, to, "0 1 2 3 2 1 3 0'", 0.25, 88, 0.5, 12);
    Repeat(ride, from + 64, to, "x", 51, 1);
    for (double b = from; b < to; b += 64) crash.note(b, 1, 49, 110);
    for (double b = from + 60; b < to; b += 64) Melody(tom, b, "G2:0.5 Eb2:0.5 C2:0.5 G1:0.5", 104);
  }
  // The lead-in hits on each beat plus an extra hit half a beat before each bar ends, then the
  // steady kick takes over at 64.
  Repeat(kick, 32, 64, "x...x...x...x.x.", 36, 0.25);
  Repeat(rim, 0, 64, "..x...x...x.x...", 37, 0.25);
  Repeat(rim, 192, 224, "..x...x...x.x...", 37, 0.25);
  Repeat(hat, 32, 64, "..o.", 42, 0.25);
  Repeat(kick, 352, 368, "x", 36, 1);

  // The lead: a rising question and a falling answer, eight bars each.
  const char* q = "C5:1.5 D5:0.5 Eb5:2 G5:2 F5:1 Eb5:1 Eb5:1.5 D5:0.5 C5:2 Eb5:4 F5:2 G5:2 Ab5:2 C6:2 B5:4 G5:4";
  const char* a = "G5:1.5 F5:0.5 Eb5:2 D5:2 C5:2 C5:1.5 Bb4:0.5 Ab4:2 C5:4 F5:2 Eb5:2 D5:2 C5:2 D5:4 B4:4";
  double beat = 96;
  for (const char* phrase : {q, a, q, a}) beat = Melody(lead, beat, phrase, 100);
  beat = 256;
  for (const char* phrase : {q, a, q, a}) beat = Melody(lead, beat, phrase, 104);

  // The chime is 16 beats long: four times in the intro, twice in the breakdown and twice at the
  // end.
  const char* chime = "G5:2 Eb5:2 C6:4 Ab5:2 Eb5:2 C5:4";
  for (double b = 0; b < 64; b += 16) Melody(bell, b, chime, 84);
  for (double b = 192; b < 224; b += 16) Melody(bell, b, chime, 90);
  for (double b = 352; b < 384; b += 16) Melody(bell, b, chime, 80);
  return s;
}

}  // namespace musicgen
