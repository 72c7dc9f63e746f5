// Base of the stand-alone render effects (skybox, spectrum train, fire, particles,
// oscilloscope, radial blur): each draws itself for a music time in beats.
#pragma once

namespace Effects {

class Effect {
 public:
  Effect() = default;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;
  virtual void render(double beat) = 0;
  virtual ~Effect() = default;
};

}  // namespace Effects
