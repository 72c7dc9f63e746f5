// The arpeggiator modulator: lets one held key of its track through at a time, stepping
// through the held keys up and down once per period.
#pragma once

#include <cstdint>

#include "util/music/modulators/modulator.h"

class Arp : public Modulator {
 public:
  // pattern 0 up-and-down, 1 up, 2 down; octaves is kept for the log only.
  Arp(int pattern, int octaves, int numerator, int denominator, bool triplet);

  // 1 while the key is held, else 0.
  double evaluate(double tempo, double beat, double last_off, double last_on) override;

  // The position among the held keys (0 .. held - 1) that sounds now, -1 when none is
  // held; since_change is the time in beats since any key of the track changed state.
  int select_key(uint32_t held, double since_change) const;

  int32_t pattern = 0;
  int32_t octaves = 0;
};
