// The Earth alone, enlarged a hundredfold and set 500 units beside the origin, under the
// skybox; camera and light come from the common tracks.
#pragma once

#include "objects3d/objects3d.h"
#include "scenes/scene.h"

class Gh22Earth : public Scene {
 public:
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

 private:
  Objects3D _scene;
};
