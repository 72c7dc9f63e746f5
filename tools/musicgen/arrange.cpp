// Arranging helpers.
#include "arrange.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace musicgen {

namespace {

int VelocityOf(char c) {
  switch (c) {
    case 'X': return 124;
    case 'x': return 100;
    case 'o': return 70;
    default: return 0;
  }
}

}  // namespace

Progression::Progression(const std::vector<std::pair<std::string, std::string>>& chords,
                         double beats)
    : _beats(beats) {
  for (const auto& [root, voicing] : chords) _steps.push_back({Key(root), Chord(voicing)});
  // The check comes after the loop, so a bad key or chord name reports its own error first; at()
  // divides by the chord length.
  if (_steps.empty() || beats <= 0) throw std::runtime_error("empty progression");
}

const ChordStep& Progression::at(double beat) const {
  // The 1e-9 keeps a beat that lands just below a boundary through rounding in the later chord.
  // The double modulo wraps past the end and below zero: with 4 chords, index 5 gives step 1 and
  // index -1 gives step 3.
  const auto index = static_cast<long>(std::floor(beat / _beats + 1e-9));
  const long n = static_cast<long>(_steps.size());
  return _steps[static_cast<size_t>(((index % n) + n) % n)];
}

void Repeat(Part& part, double from, double to, const std::string& pattern, int key,
            double step, double gate) {
  const double length = pattern.size() * step;
  // Each pass lays down the whole pattern once, and the inner break cuts the last pass at `to`.
  // The 1e-9 margin stops float drift from adding a step at `to` itself.
  for (double start = from; start < to - 1e-9; start += length) {
    for (size_t i = 0; i < pattern.size(); ++i) {
      const double beat = start + i * step;
      if (beat >= to - 1e-9) break;
      // Hit characters give a nonzero velocity, '.' is a silent rest, and any other character
      // stops the build.
      if (const int v = VelocityOf(pattern[i])) part.note(beat, step * gate, key, v);
      else if (pattern[i] != '.')
        throw std::runtime_error(std::string("step pattern character ") + pattern[i]);
    }
  }
}

void Sustain(Part& part, const Progression& prog, double from, double to, int velocity,
             int transpose) {
  for (double beat = from; beat < to - 1e-9; beat += prog.beats_each()) {
    // The eighth of a beat is taken off after clipping to `to`: with 4-beat chords and `to` 2
    // beats past the start, the note lasts 1.875 beats.
    const double length = std::min(prog.beats_each(), to - beat) - 0.125;
    for (int k : prog.at(beat).keys) part.note(beat, length, k + transpose, velocity);
  }
}

void BassLine(Part& part, const Progression& prog, double from, double to,
              const std::string& pattern, double step, int velocity, double gate) {
  const double length = pattern.size() * step;
  for (double start = from; start < to - 1e-9; start += length) {
    // This is the note a '-' extends. It is reset by '.' and at the start of every pass, so a hold
    // after a rest or at the start of the pattern adds nothing.
    Note* last = nullptr;
    for (size_t i = 0; i < pattern.size(); ++i) {
      const double beat = start + i * step;
      if (beat >= to - 1e-9) break;
      const char c = pattern[i];
      if (c == '-') {
        // A hold adds a full step, not step x gate: "R-" with step 0.5 and gate 0.85 sounds for
        // 0.425 + 0.5 = 0.925 beats.
        if (last) last->length += step;
        continue;
      }
      if (c == '.') {
        last = nullptr;
        continue;
      }
      // The chord is looked up for each note, so a pattern that spans a chord change follows the
      // new chord from that step on.
      const int root = prog.at(beat).root;
      int key = root;
      switch (c) {
        case 'R': break;
        case 'O': key = root + 12; break;
        case 'F': key = root + 7; break;
        case 'm': key = root + 3; break;
        case 'M': key = root + 4; break;
        default: throw std::runtime_error(std::string("bass pattern character ") + c);
      }
      // Notes on odd steps are 12 softer.
      part.note(beat, step * gate, key, velocity - (i % 2 ? 12 : 0));
      last = &part.notes.back();
    }
  }
}

void Arpeggio(Part& part, const Progression& prog, double from, double to,
              const std::string& order, double step, int velocity, double gate,
              int transpose) {
  std::vector<std::pair<int, int>> steps;  // index, octave lift
  std::istringstream in(order);
  // Each whitespace-separated token is an index followed by any number of apostrophes, and each
  // apostrophe adds 12: "2''" gives index 2 and lift 24.
  for (std::string token; in >> token;) {
    int lift = 0;
    while (!token.empty() && token.back() == '\'') {
      lift += 12;
      token.pop_back();
    }
    steps.emplace_back(std::stoi(token), lift);
  }
  size_t i = 0;
  // Unlike the pattern helpers, i runs on across the whole span, so the order keeps cycling
  // through chord changes without restarting.
  for (double beat = from; beat < to - 1e-9; beat += step, ++i) {
    const std::vector<int>& keys = prog.at(beat).keys;
    const auto [index, lift] = steps[i % steps.size()];
    // The index wraps by the size of the voicing, so an order written for four notes also plays
    // over a three-note chord: index 3 picks keys[0].
    const int key = keys[static_cast<size_t>(index) % keys.size()] + lift + transpose;
    // Every fourth step keeps the full velocity and the others are 14 lower.
    part.note(beat, step * gate, key, velocity - ((i % 4) ? 14 : 0));
  }
}

void Stabs(Part& part, const Progression& prog, double from, double to,
           const std::string& pattern, double step, double gate, int transpose) {
  const double length = pattern.size() * step;
  for (double start = from; start < to - 1e-9; start += length) {
    for (size_t i = 0; i < pattern.size(); ++i) {
      const double beat = start + i * step;
      if (beat >= to - 1e-9) break;
      if (const int v = VelocityOf(pattern[i]))
        for (int k : prog.at(beat).keys) part.note(beat, step * gate, k + transpose, v);
      else if (pattern[i] != '.')
        throw std::runtime_error(std::string("stab pattern character ") + pattern[i]);
    }
  }
}

void Sweep(Part& part, int controller, double from, double to, int v0, int v1, double step) {
  const double span = to - from;
  for (double beat = from; beat < to - 1e-9; beat += step) {
    // x runs from 0 at `from` towards 1 but never reaches it, because the last change comes before
    // `to`: from 0 to 4 with step 1, going 0 to 100, gives 0, 25, 50, 75.
    const double x = (beat - from) / span;
    part.control(beat, controller, static_cast<int>(std::lround(v0 + (v1 - v0) * x)));
  }
}

}  // namespace musicgen
