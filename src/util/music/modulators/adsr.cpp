#include "util/music/modulators/adsr.h"

#include <algorithm>
#include <cmath>

#include "util/log.h"

namespace {

// 0 at e = 0 rising to 1 at e = len along the chosen curve.
float Rise(int slope, float e, float len, float base) {
  switch (slope) {
    case 0: return e / len;
    case 1: return (std::pow(base, e / len) - 1.0f) / (base - 1.0f);
    case 2: return 1.0f - (std::pow(base, (len - e) / len) - 1.0f) / (base - 1.0f);
    default: OX_EXITF("Unrecognized slope type {}", slope);
  }
}

// 1 at x = 0 falling to 0 at x = 1.
float Fall(int slope, float x, float base) {
  switch (slope) {
    case 0: return 1.0f - x;
    case 1: return (std::pow(base, 1.0f - x) - 1.0f) / (base - 1.0f);
    case 2: return 1.0f - (std::pow(base, x) - 1.0f) / (base - 1.0f);
    default: OX_EXITF("Unrecognized slope type {}", slope);
  }
}

}  // namespace

ADSR::ADSR(float attack_, int attack_slope_, float decay_, int decay_slope_, float sustain_,
           float release_, int release_slope_)
    : attack(attack_),
      attack_slope(attack_slope_),
      decay(decay_),
      decay_slope(decay_slope_),
      sustain(sustain_),
      release(release_),
      release_slope(release_slope_) {
  controller = -1;
  kind = 0;
  intensity = 1.0;
  LogVerbose("   ..added ADSR envelope [{:.2f}] [{:.2f}] [{:.2f}] [{:.2f}]", attack, decay, sustain,
             release);
}

double ADSR::evaluate(double /*tempo*/, double beat, double last_off, double last_on) {
  if (!(last_on >= 0.0)) return 0.0;
  const float a = attack, d = decay, s = sustain, r_len = release, b = curve_base;
  const float e = static_cast<float>(beat - last_on);

  // The phases follow the time since the press alone, so a key let go during its attack
  // or decay still finishes them before the release begins.
  if (e < a) return Rise(attack_slope, e, a, b);
  if (e < a + d) return Fall(decay_slope, (e - a) / d, b) * (1.0f - s) + s;
  if (last_on > last_off) return s;
  if (!(r_len > 0.0f)) return 0.0;

  // Measured from the attack-plus-decay length itself, not from press + length: the
  // productions were tuned against this, and past the first bars it is the release time.
  const float r = static_cast<float>(beat - std::max(last_off, static_cast<double>(a + d)));
  if (r >= r_len) return 0.0;
  return s * Fall(release_slope, r / r_len, b);
}
