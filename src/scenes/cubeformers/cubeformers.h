// CubeFormers: production 6's one scene. Three pre-built cube scenes, one drawn per frame
// by "subScene": the 8 x 8 x 8 formation opening and bursting, a spiral of 4096 bevelled
// cubes tumbling with the keys, and the greetings spelled in cubes. One camera, one light
// with a pulsing sphere as its marker, and a purple sky drawn by the scene itself.
#pragma once

#include <memory>
#include <vector>

#include "effects/skybox.h"
#include "scenes/cube_formation/cube_formation.h"
#include "scenes/cube_formation/greetings_tracks.h"
#include "scenes/scene.h"

class Light;
class Objects3D;
class SceneNode;

inline constexpr int kCubeFormersSubScenes = 3;
inline constexpr int kSpiralCubes = 4096;

// The greetings here have no limit of their own: this cap only keeps an edited protrusion
// track from allocating without bound, and drops the layers beyond it. The show's widest
// block of five greetings is 9 x 65 cubes a layer (2925) and it draws two layers; the cap
// lets 341 layers of that block through, more than a greeting ten times as wide as the
// widest here needs at 30 layers.
inline constexpr CubeFormation::GreetingsLimit kCubeFormersGreetzLimit{1000000,
                                                                      CubeFormation::OverLimit::kDropLayers};

// The tracks of sub-scene 2's greetings.
inline constexpr CubeFormation::GreetingsTrackNames kCubeFormersGreetingsTracks{
    "Dist",      "zDist",     "greetNum",      "protrusion",  "greetSpacing",
    "explodeCX", "explodeCY", "explodeCasing", "explodeMain", "glowCubes"};

// trunc(track + 0.5) through the saturating conversion; the caller checks the range.
int CubeFormersSubScene(float track);

struct SpiralParams {
  float angle = 27.1f;     // degrees of turn from one cube to the next
  float radius = 5.2f;     // distance from the axis, before the music adds to it
  float z_step = 0.0f;     // advance along the axis from one cube to the next
  float rot_offset = 0.0f; // extra spin of every cube, 10 degrees a unit
  float rot_mult = 1.0f;   // multiplier of the music-driven spin
};

// The 4096 cubes of the spiral: each on a circle about z, tumbling about its own axis;
// p swells the circle and the tumble, every fifteenth cube glows with q.
void LayoutSpiral(const SpiralParams& params, double beat, float p, float q, CubeFormation::CubeInstances& out);

// Camera and sky scale of a sub-scene: the greetings' spacing in sub-scene 2, 50
// elsewhere; a spacing that is not a positive number falls back to 50, so the camera's
// planes never meet.
float CubeFormersViewScale(int sub_scene, float greet_spacing);

// Shadow planes of the light: a near plane that is not positive becomes 0.05, a far plane
// not beyond the near one becomes the larger of 100 and twice the near plane.
struct ShadowPlanes {
  float znear, zfar;
};
ShadowPlanes CubeFormersShadowPlanes(float znear, float zfar);

// The 16 greetings.
const std::vector<std::string>& CubeFormersGreetings();

class CubeFormers final : public Scene {
 public:
  CubeFormers();
  ~CubeFormers() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;
  std::vector<std::string> SwitchTracks() const override;

  static std::shared_ptr<Objects3D> CreateSphere();
  static std::unique_ptr<Objects3D> CreateCube();

  // The node under the master that draws a sub-scene's cubes (its instances live there).
  SceneNode& CubeNode(int sub_scene) const;
  Objects3D& SubScene(int sub_scene) const { return *_objects.at(static_cast<size_t>(sub_scene)); }
  const CubeFormation::Greetings& Greetz() const { return _greetz; }

 private:
  void LayoutSubScene(int sub_scene, double beat, float p, float q, bool& draw);

  std::vector<std::unique_ptr<Objects3D>> _objects;
  std::shared_ptr<Objects3D> _sphere;
  std::shared_ptr<Light> _light;
  Effects::SkyBox _skybox;
  CubeFormation::Greetings _greetz;
  CubeFormation::CubeInstances _instances;  // scratch, refilled by each layout
};
