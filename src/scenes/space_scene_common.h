// The per-frame start that the 3D scenes of the space-agency and vector-path productions
// share: the scene size from the bounding box, then camera, light and render settings
// from the common tracks.
#pragma once

#include <string>
#include <vector>

class Objects3D;
class Scene;

// Returns the scene size (the diagonal of the bounding box over all nodes).
float UpdateCommon3D(Objects3D& scene, Scene& owner);
// The same with a scene size the caller has worked out itself.
void UpdateCommon3D(Objects3D& scene, Scene& owner, float size);

// Shadows on for every light of the scene until the common track "lightShadows" decides
// in the first frame. The shared shadow map (4096 a face: 384 MB that the driver clears
// as it makes them, most of a second of loading) is not made here but by the first frame
// that draws shadows, which the rehearsal reaches before the show starts: a production
// whose track keeps these scenes' shadows off never holds it.
void TurnShadowsOn(Objects3D& scene);
// What the rehearsal keys such a scene's draws by (Scene::SwitchTracks): the shadow track,
// so that a production that switches them on meets its first shadow frame in loading.
std::vector<std::string> ShadowSwitchTracks();
