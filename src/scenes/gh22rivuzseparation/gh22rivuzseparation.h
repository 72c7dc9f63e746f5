// Stage separation high above the Earth: the rocket without its side boosters, the lower
// and upper stage parting along their axes, their exhaust taking turns, and the Earth
// from the shared model cache far below.
#pragma once

#include <memory>

#include <glm/mat4x4.hpp>

#include "objects3d/node_effects/particle_emitter/particle_emitter.h"
#include "objects3d/objects3d.h"
#include "scenes/scene.h"

class SceneNode;

class Gh22RivuzSeparation : public Scene {
 public:
  ~Gh22RivuzSeparation() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

  void InitNozzleEmitters();
  void UpdateEmitters();
  void AnimateSeparation();

 private:
  Objects3D _scene;
  std::shared_ptr<SceneNode> _lower;
  std::shared_ptr<SceneNode> _upper;
  std::shared_ptr<SceneNode> _earth;
  std::shared_ptr<SceneNode> _clouds;
  glm::mat4 _lower_start{1.0f};
  glm::mat4 _upper_start{1.0f};
  std::shared_ptr<NodeEffects::ParticleEmitter> _lower_emitter;
  std::shared_ptr<NodeEffects::ParticleEmitter> _upper_emitter;
};
