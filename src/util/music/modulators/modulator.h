// Modulators turn the notes of one note track into values: envelopes shape each press
// and release, LFOs oscillate while a key is held (their rate can follow a MIDI
// controller through a template), arpeggiators let one held key at a time through.
#pragma once

#include <cstdint>
#include <vector>

struct NoteTrack;

class Modulator {
 public:
  virtual ~Modulator() = default;
  // last_on / last_off: beats at which the key last became held / stopped being held
  // before the beat, -1 when there is none.
  virtual double evaluate(double tempo, double beat, double last_off, double last_on) = 0;

  // Sets the period from the controller lane through the template ranges.
  void apply_controller(const NoteTrack& track, double beat);

  int32_t controller = -1;  // MIDI controller selecting the period; -1 for none
  int32_t kind = 0;         // 0 envelope, 1 LFO, 2 arpeggiator
  double intensity = 1.0;
  double period = 0.0;      // beats
  std::vector<uint8_t> template_min;
  std::vector<uint8_t> template_max;
  std::vector<double> template_period;
};

// The period in beats of numerator/denominator notes, x 2/3 for triplets, 0 for a zero
// denominator.
double ModulatorPeriod(int numerator, int denominator, bool triplet);
