#include "scenes/gh22earth/gh22earth.h"

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/model_cache.h"
#include "scenes/scene_classes.h"
#include "util/camera/camera.h"
#include "util/light/light.h"

std::unique_ptr<Scene> CreateGh22Earth() { return std::make_unique<Gh22Earth>(); }

void Gh22Earth::Init() {
  _scene.AddCamera();
  _scene.AddLight();
  _model_cache->AddCachedModel(_scene, "data/models/zendrift/gh22_pexa11/Earth.glb");
  _scene.scene.EnsureMasterNode();
  for (glm::mat4& m : _scene.scene.nodes[0]->matrices)
    m = m * glm::translate(glm::mat4(1.0f), glm::vec3(-500.0f, 0.0f, 0.0f));
  _scene.Scale(100.0f, 100.0f, 100.0f);
  _scene.SetSkyBox(glm::vec3(0.0f), 3500.0f);
  _scene.Prewarm();
}

void Gh22Earth::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

void Gh22Earth::Draw() {
  std::shared_ptr<Camera> camera = _scene.scene.cameras.at(0);
  std::shared_ptr<Light> light = _scene.scene.lights.at(0);
  glm::vec3 lo, hi;
  _scene.GetBoundingBox("", lo, hi);
  const float size = glm::length(hi - lo);
  camera->Update(_keyboard, _frame_info, size, _music);
  light->UpdateFromSync(size, _music);
  _scene.UpdateSyncParameters(size, _music);
  _scene.DrawSceneGraph();
}
