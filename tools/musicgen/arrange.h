// Arranging helpers the pieces share: chord progressions and the parts that follow them
// (pads, bass lines, arpeggios, stabs), repeated drum patterns and controller sweeps.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "score.h"

namespace musicgen {

struct ChordStep {
  int root = 36;          // bass note
  std::vector<int> keys;  // voicing, low to high
};

class Progression {
 public:
  // Pairs of (bass note, voicing), e.g. {"B1", "B2 F#3 A3 C#4 D4"}; each lasts `beats`.
  Progression(const std::vector<std::pair<std::string, std::string>>& chords, double beats);
  const ChordStep& at(double beat) const;
  double beats_each() const { return _beats; }

 private:
  std::vector<ChordStep> _steps;
  double _beats;
};

// Repeats a step pattern every pattern length from `from` up to `to`: one character per
// step of `step` beats, 'X' accent, 'x' normal, 'o' soft, '.' rest; each hit lasts
// `gate` x step.
void Repeat(Part& part, double from, double to, const std::string& pattern, int key,
            double step, double gate = 0.5);

// Holds each chord of the progression for its whole length (a little less, so that the
// release does not smear into the next chord).
void Sustain(Part& part, const Progression& prog, double from, double to, int velocity,
             int transpose = 0);

// A bass line: one character per step, 'R' the chord's bass note, 'O' an octave up,
// 'F' the fifth, 'm' the minor third, 'M' the major third, '-' holds the previous note,
// '.' rests. Repeats from `from` to `to`.
void BassLine(Part& part, const Progression& prog, double from, double to,
              const std::string& pattern, double step, int velocity = 100, double gate = 0.85);

// Arpeggio over each chord's voicing: `order` lists indices into the voicing, a trailing
// "'" lifts that step an octave ("0 1 2 3 2' 1"); one index per step.
void Arpeggio(Part& part, const Progression& prog, double from, double to,
              const std::string& order, double step, int velocity = 90, double gate = 0.6,
              int transpose = 0);

// Chords struck on the hits of a step pattern ('x', 'X', 'o'; '.' rests).
void Stabs(Part& part, const Progression& prog, double from, double to,
           const std::string& pattern, double step, double gate = 0.4, int transpose = 0);

// A controller moving in a straight line from v0 to v1, one change every `step` beats.
void Sweep(Part& part, int controller, double from, double to, int v0, int v1, double step);

}  // namespace musicgen
