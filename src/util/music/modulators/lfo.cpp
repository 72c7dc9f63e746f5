#include "util/music/modulators/lfo.h"

#include <cmath>

#include "util/log.h"

LFO::LFO(int wave_, int cc, int numerator, int denominator, bool triplet) : wave(wave_) {
  controller = cc;
  kind = 1;
  intensity = 1.0;
  period = ModulatorPeriod(numerator, denominator, triplet);
  LogVerbose("  ..added new LFO: wave {}, cc {}, period {:.3f}", wave, controller, period);
}

double LFO::evaluate(double /*tempo*/, double beat, double last_off, double last_on) {
  if (!(last_on > last_off)) return 0.0;
  const double t = beat - last_on;
  // The loader refuses a zero period, but a controller template may still select one;
  // a wave without a period has no value, so it rests at 0 instead of turning NaN.
  if (!(period != 0.0)) return 0.0;
  switch (wave) {
    case 0:
      // 2*pi and pi/2 at single precision: the curves were tuned with these constants.
      return (std::sin(t * 6.2831854820251465 / period - 1.5707963705062866) + 1.0) * 0.5;
    case 1:
      // Rises towards the period itself, not towards 1.
      return std::fmod(t, period);
    default: OX_EXITF("Unsupported wave type: {}", wave);
  }
}
