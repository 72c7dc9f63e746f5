// The envelope modulator: attack, decay, sustain and release phases, each with a linear,
// exponential or inverse exponential curve, shaping every press of a key.
#pragma once

#include <cstdint>

#include "util/music/modulators/modulator.h"

class ADSR : public Modulator {
 public:
  // Times in beats, sustain as a level; slopes 0 linear, 1 exponential, 2 inverse.
  ADSR(float attack, int attack_slope, float decay, int decay_slope, float sustain, float release,
       int release_slope);

  double evaluate(double tempo, double beat, double last_off, double last_on) override;

  float attack = 0.0f;
  int32_t attack_slope = 0;
  float decay = 0.0f;
  int32_t decay_slope = 0;
  float sustain = 0.0f;
  float release = 0.0f;
  int32_t release_slope = 0;
  float curve_base = 250.0f;
};
