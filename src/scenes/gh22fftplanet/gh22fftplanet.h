// The desert planet of the space-agency production turning under sync control, with a
// train of spectrum boxes running past it under the sky.
#pragma once

#include <memory>

#include "effects/fftrain/fftrain.h"
#include "objects3d/objects3d.h"
#include "scenes/scene.h"

class Gh22FftPlanet final : public Scene {
 public:
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

 private:
  Objects3D _scene;
  Effects::FFTrain _train;
  std::shared_ptr<SceneNode> _planet_node;
  std::shared_ptr<SceneNode> _box_node;
  std::shared_ptr<Material> _box_material;
};
