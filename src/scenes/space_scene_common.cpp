/*
 * Derives the scene size as the length of the bounding box's diagonal and passes it, with the
 * owner's keyboard, frame info and music, to the camera, then the first light, then the sync
 * parameters.
 */
#include "scenes/space_scene_common.h"

#include <glm/geometric.hpp>

#include "objects3d/objects3d.h"
#include "scenes/scene.h"
#include "util/camera/camera.h"
#include "util/light/light.h"

float UpdateCommon3D(Objects3D& scene, Scene& owner) {
  glm::vec3 min(0.0f), max(0.0f);
  scene.GetBoundingBox("", min, max);
  const float size = glm::length(max - min);
  UpdateCommon3D(scene, owner, size);
  return size;
}

void UpdateCommon3D(Objects3D& scene, Scene& owner, float size) {
  scene.GetCamera()->Update(owner._keyboard, owner._frame_info, size, owner._music);
  // at(0) throws std::out_of_range when the scene has no lights, so every scene passed here needs
  // at least one.
  scene.scene.lights.at(0)->UpdateFromSync(size, owner._music);
  scene.UpdateSyncParameters(size, owner._music);
}

void TurnShadowsOn(Objects3D& scene) {
  scene.settings.shadows = true;
  // Each light is switched on individually, as well as the scene-wide setting.
  for (auto& light : scene.scene.lights) light->castShadows = true;
}

std::vector<std::string> ShadowSwitchTracks() { return {"lightShadows"}; }
