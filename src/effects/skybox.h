// Placeholder by the scene-data side, to be replaced by the renderer's skybox effect.
#pragma once

#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "effects/effect.h"

class TextureCube;

namespace Effects {

class SkyBox : public Effect {
 public:
  SkyBox() = default;
  void init(glm::vec3 position, float size, const std::shared_ptr<TextureCube>& cube) {
    (void)position;
    (void)size;
    cube_map = cube;
  }
  // Back to the state of a newly constructed skybox.
  void reset() { cube_map.reset(); }
  void render(double beat) override { (void)beat; }

  std::shared_ptr<TextureCube> cube_map;
};

}  // namespace Effects
