// The LFO modulator: a sine or saw wave that runs while a key is held, its period set
// by the description or, through a template, by a MIDI controller.
#pragma once

#include <cstdint>

#include "util/music/modulators/modulator.h"

class LFO : public Modulator {
 public:
  // wave 0 sine, 1 saw; cc is the controller whose lane may replace the period.
  LFO(int wave, int cc, int numerator, int denominator, bool triplet);

  double evaluate(double tempo, double beat, double last_off, double last_on) override;

  int32_t wave = 0;
};
