// The oscilloscope scene: the waveform effect drawn into the scene manager's common
// framebuffer and added over the current layer, stretched over the viewport.
#pragma once

#include <memory>

#include "scenes/scene.h"

namespace Effects {
class Oscilloscope;
}

class OscilloscopeScene : public Scene {
 public:
  OscilloscopeScene();
  ~OscilloscopeScene() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override { Reshape2D(width, height); }

 private:
  std::unique_ptr<Effects::Oscilloscope> _effect;
};
