// The per-frame start that the 3D scenes of the space-agency and vector-path productions
// share: the scene size from the bounding box, then camera, light and render settings
// from the common tracks.
#pragma once

class Objects3D;
class Scene;

// Returns the scene size (the diagonal of the bounding box over all nodes).
float UpdateCommon3D(Objects3D& scene, Scene& owner);
// The same with a scene size the caller has worked out itself.
void UpdateCommon3D(Objects3D& scene, Scene& owner, float size);

// Shadows on for every light of the scene until the common track "lightShadows" decides
// in the first frame. The shared shadow map is made here, at Init, so that its size is
// that of the first light initialised rather than of the first one drawn.
void TurnShadowsOn(Objects3D& scene);
