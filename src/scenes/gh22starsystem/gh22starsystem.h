// The probe in front of a field of twinkling stars taken from an SVG drawing.
#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "objects3d/objects3d.h"
#include "scenes/scene.h"

namespace Effects {
class Particles;
}

class Gh22StarSystem final : public Scene {
 public:
  Gh22StarSystem();
  ~Gh22StarSystem() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;
  void UpdateProbe();

  size_t star_count() const { return _stars.size(); }

 private:
  Objects3D _scene;
  std::vector<glm::vec3> _stars;
  std::unique_ptr<Effects::Particles> _star_effect;
  std::shared_ptr<SceneNode> _probe_node;
};
