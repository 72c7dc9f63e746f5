// The night-time lift-off: launch complex and rocket under a night sky, the rocket lifted
// and its side boosters pushed away by sync tracks, engine exhaust, fumes and ground
// smoke as particle emitters on the rocket's nozzle anchors, and a light at the engines.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include <glm/mat4x4.hpp>

#include "effects/skybox.h"
#include "objects3d/node_effects/particle_emitter/particle_emitter.h"
#include "objects3d/objects3d.h"
#include "scenes/scene.h"

class Light;
class SceneNode;

class Gh22NewLaunch : public Scene {
 public:
  Gh22NewLaunch();
  ~Gh22NewLaunch() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;
  // The emitters' start beats: ignition builds the exhaust's draw code at its first frame.
  std::vector<double> SwitchBeats() const override;

  void LoadLaunchComplex();
  void LoadRockets();
  void AnimateLaunch();
  void InitExhaustLights();
  void UpdateExhaustLights();
  void InitEmitters();
  void UpdateEmitters();
  void InitFumes();
  void UpdateFumes();
  void InitSmoke();
  void UpdateSmoke();

  // Exposed for the benchmark: the emitters that drew in the last frame and their
  // particle counts.
  uint64_t ParticlesDrawn() const;

 private:
  Effects::SkyBox _skybox;
  Objects3D _scene;
  float _scene_size = 5.0f;
  std::string _rocket_model = "VU3";
  std::unordered_map<uint64_t, std::string> _rocket_suffixes;
  std::unordered_map<uint64_t, std::string> _nozzle_suffixes;
  std::unordered_map<uint64_t, std::shared_ptr<SceneNode>> _rocket_nodes;
  std::unordered_map<uint64_t, glm::mat4> _rocket_start;
  std::shared_ptr<SceneNode> _smoke_node;
  std::unordered_map<uint64_t, std::shared_ptr<NodeEffects::ParticleEmitter>> _exhaust;
  std::unordered_map<uint64_t, std::shared_ptr<NodeEffects::ParticleEmitter>> _fumes;
  std::list<std::shared_ptr<NodeEffects::ParticleEmitter>> _smoke;
  std::shared_ptr<Light> _exhaust_light;
};
