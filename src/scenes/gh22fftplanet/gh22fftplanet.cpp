/*
 * Loads the desert planet and a flat cube into one scene and hands the cube's node and material to
 * the FFTrain effect. Each frame the effect renders from the current beat, and the planet's matrix
 * is rebuilt from the "fftrPlanetRotation" track. Init must run before Draw, because Draw
 * dereferences the nodes Init looks up.
 */
#include "scenes/gh22fftplanet/gh22fftplanet.h"

#include <glm/gtc/matrix_transform.hpp>

#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/music/music.h"

namespace {

const char* kPlanetFile = "data/models/zendrift/gh22_pexa11/Dead Sea Desert Planet.glb";
const char* kBoxFile = "data/models/zendrift/cube_flat/cube_flat.glb";

}  // namespace

void Gh22FftPlanet::Init() {
  _scene.AddCamera();
  _scene.AddLight();
  _scene.Load(kPlanetFile, true);
  // Draw dereferences this node every frame, so the name has to match a node in the loaded model.
  _planet_node = _scene.GetNode("Dead Sea Desert Planet");
  _music->open_sync_track("fftrPlanetRotation", 1.0f, true);
  _scene.Load(kBoxFile, false);
  _box_node = _scene.GetNode("cube_flat-Cube");
  // The train is initialised with the cube's own node and material, so the cube model must be
  // loaded before this lookup.
  _box_material = _scene.GetNodeMaterial(*_box_node);
  _train.init(_music, _box_node.get(), _box_material.get(), {});
  _scene.SetSkyBox(glm::vec3(0.0f), 150.0f);
  _scene.Prewarm();
}

void Gh22FftPlanet::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

void Gh22FftPlanet::Draw() {
  UpdateCommon3D(_scene, *this);
  // An absolute angle, not a speed: a constant track holds the planet still.
  _planet_node->SetMatrix(glm::rotate(glm::mat4(1.0f), _music->get_sync_value("fftrPlanetRotation"),
                                      glm::vec3(0.1f, 0.9f, 0.3f)));
  _train.render(_music->get_beat());
  _scene.DrawSceneGraph();
}

std::unique_ptr<Scene> CreateGh22FftPlanet() { return std::make_unique<Gh22FftPlanet>(); }
