// Spectrum trains of boxes running along the paths of an SVG drawing, inside a heart of
// star sprites that pulse in a wave with the music, under the sky.
#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "effects/fftrain/fftrain.h"
#include "objects3d/objects3d.h"
#include "scenes/convolve23/convolve23_logic.h"
#include "scenes/scene.h"

namespace Effects {
class Particles;
}

class Convolve23 final : public Scene {
 public:
  Convolve23();
  ~Convolve23() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

  size_t train_count() const { return _trains.size(); }
  const TrainStepper& stepper() const { return _stepper; }

 private:
  struct TrainEntry {
    std::vector<glm::vec3> path;
    Effects::FFTrain train;
  };

  Objects3D _scene;
  std::vector<std::unique_ptr<TrainEntry>> _trains;
  std::shared_ptr<SceneNode> _box_node;
  std::shared_ptr<Material> _box_material;
  std::unique_ptr<Effects::Particles> _stars;
  std::vector<glm::vec3> _star_points;
  // The sixteenth of a beat the trains were last planned for; this scene's own.
  TrainStepper _stepper;
};
