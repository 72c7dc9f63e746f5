// A vast translucent lattice of crossed sticks beside a gas giant, unzipped from its
// centre line behind a front that runs along its rows.
#pragma once

#include <memory>
#include <vector>

#include "objects3d/objects3d.h"
#include "scenes/gh22spaceplankton/plankton_grid.h"
#include "scenes/scene.h"

class SceneNode;

class Gh22SpacePlankton : public Scene {
 public:
  ~Gh22SpacePlankton() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

  // Rebuilds the whole lattice and the stick material's blend state from the tracks;
  // KeepShownSticks hands the instances that can show to the "Stick" node.
  void UpdateGrid();
  // Narrows the "Stick" node's instances to those that can show in the current view:
  // most of the lattice is invisible or off-screen in most frames, and every instance
  // drawn costs vertex work in the glow and the colour pass.
  void KeepShownSticks();
  // The diagonal of the bounding box over the planet and the whole lattice, as the
  // scene graph's walk gives it, without composing 31356 world matrices in the walk.
  float SceneSize();

 private:
  Objects3D _scene;
  std::shared_ptr<SceneNode> _planet;
  plankton::GridInstances _grid;  // kept so that frames after the first allocate nothing
  plankton::GridInstances _shown;
  std::vector<glm::vec3> _stick_points;  // distinct positions of the stick box's indexed vertices
  std::vector<glm::mat4> _parent_world;
};
