#include "util/music/modulators/arp.h"

#include <cmath>

#include "util/log.h"

Arp::Arp(int pattern_, int octaves_, int numerator, int denominator, bool triplet)
    : pattern(pattern_), octaves(octaves_) {
  controller = -1;
  kind = 2;
  intensity = 1.0;
  period = ModulatorPeriod(numerator, denominator, triplet);
  LogVerbose("  ..added new Arp: pattern {}, octaves {}, period {:.3f}", pattern, octaves, period);
}

double Arp::evaluate(double /*tempo*/, double /*beat*/, double last_off, double last_on) {
  return last_off < last_on ? 1.0 : 0.0;
}

int Arp::select_key(uint32_t held, double since_change) const {
  if (held == 0) return -1;
  if (held == 1) return 0;
  if (pattern != 0) OX_EXITF("Unhandled arp pattern {}!", pattern);

  // Steps wrap in 32 bits; a step count that no integer can hold (no period, a time
  // from before the song) counts as the first step rather than an undefined conversion.
  double steps = std::trunc(since_change / period);
  if (!std::isfinite(steps) || std::fabs(steps) >= 9.0e18) steps = 0.0;
  const uint32_t step = static_cast<uint32_t>(static_cast<int64_t>(steps));
  const uint32_t cycle = 2 * held - 2;
  const uint32_t m = step % cycle;
  return static_cast<int>(m < held ? m : cycle - m);
}
