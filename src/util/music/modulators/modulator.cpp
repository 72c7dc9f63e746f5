#include "util/music/modulators/modulator.h"

#include <algorithm>

#include "util/log.h"
#include "util/music/note_data.h"

double ModulatorPeriod(int numerator, int denominator, bool triplet) {
  if (denominator == 0) return 0.0;
  // The quarter-note count is formed in single precision, as the descriptions were tuned
  // with it; the division itself keeps double precision.
  const float quarters = static_cast<float>(numerator) * 4.0f;
  double period = static_cast<double>(quarters) / static_cast<double>(denominator);
  if (triplet) period = period * 2.0 / 3.0;
  return period;
}

void Modulator::apply_controller(const NoteTrack& track, double beat) {
  if (controller < 0) return;
  // The loader refuses larger numbers; the field is public, so a bad one still must not
  // index past the 128 lanes.
  if (controller >= static_cast<int32_t>(track.controllers.size()))
    OX_EXITF("Controller number out of bounds: {}", controller);
  const ControllerLane& lane = track.controllers[static_cast<size_t>(controller)];

  bool found = false;
  unsigned value = 0;
  const size_t count = std::min(lane.times.size(), lane.values.size());
  for (size_t i = 0; i < count; ++i) {
    if (lane.times[i] > beat) break;
    value = lane.values[i];
    found = true;
  }
  if (!found) return;
  if (value > 127) OX_EXITF("Value out of bounds: {}", value);

  const size_t ranges =
      std::min({template_min.size(), template_max.size(), template_period.size()});
  for (size_t r = 0; r < ranges; ++r) {
    if (template_max[r] < value) continue;
    // A range covers the values above its minimum, so the minimum itself falls outside.
    if (value <= template_min[r]) OX_EXIT("How did this happen?");
    period = template_period[r];
    return;
  }
  // No range reaches the value: the period chosen last stays in effect.
}
