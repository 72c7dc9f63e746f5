/*
 * Loads the Earth model into one scene, then shifts and scales it once in Init. Each frame, the
 * common 3D update sets the camera, light and sync parameters before the scene graph is drawn.
 */
#include "scenes/gh22earth/gh22earth.h"

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/model_cache.h"
#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/camera/camera.h"
#include "util/light/light.h"

std::unique_ptr<Scene> CreateGh22Earth() { return std::make_unique<Gh22Earth>(); }

void Gh22Earth::Init() {
  _scene.AddCamera();
  _scene.AddLight();
  _model_cache->AddCachedModel(_scene, "data/models/zendrift/gh22_pexa11/Earth.glb");
  _scene.scene.EnsureMasterNode();
  // Right-multiplying each master-node matrix applies the 500-unit shift in that matrix's own
  // frame.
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
  UpdateCommon3D(_scene, *this);
  _scene.DrawSceneGraph();
}
