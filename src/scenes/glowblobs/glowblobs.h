// GlowBlobs: production 9's main scene. A blue flying saucer faces three red ships over a
// huge translucent floor in which everything is mirrored; three glowing spheres pulse
// with the acid line, the ships rock and fire volleys of glowing projectiles at each
// other, and a cube formation and greetings spelled in cubes take their turns. All of it
// is one scene graph, placed and coloured every frame from sync tracks.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "effects/fire.h"
#include "objects3d/objects3d.h"
#include "scenes/cube_formation/cube_formation.h"
#include "scenes/cube_formation/greetings_tracks.h"
#include "scenes/glowblobs/projectiles.h"
#include "scenes/scene.h"

// The blend function of the spheres from the blend-mode track (truncated toward zero):
// 0 adds by alpha, 1 mixes by alpha, anything else adds outright.
struct BlendPair {
  GLenum src;
  GLenum dst;
};
BlendPair SphereBlendFunc(float blend_mode_track);

// The three spheres' emission: each sphere's base colour scaled by one of the first three
// key values of the acid line (note track 0). Fewer than three values end the run.
std::array<glm::vec3, 3> SphereEmissions(const std::vector<float>& key_values);

// More greetings cubes than this end the run; the show lays out 2655 (five of its
// greetings, 57 columns wide at most, in one layer).
inline constexpr CubeFormation::GreetingsLimit kGlowBlobsGreetzLimit{100000, CubeFormation::OverLimit::kEndRun};

// The tracks of the greetings' layout (their switch and material have tracks of their own).
inline constexpr CubeFormation::GreetingsTrackNames kGlowBlobsGreetingsTracks{
    "grtzDist",      "grtzzDist",     "grtzGreetNum",      "grtzProtrusion",  "grtzGreetSpacing",
    "grtzExplodeCX", "grtzExplodeCY", "grtzExplodeCasing", "grtzExplodeMain", "grtzGlowCubes"};

// The draws of one frame. With the reflection on, the scene is drawn mirrored in y = 0
// with the sky and without the floor, then upright with the floor and without the sky;
// otherwise once, upright, with the sky and without floor or spheres.
struct ScenePass {
  bool mirrored;
  bool floor;
  bool spheres;
  bool skybox;
};
std::vector<ScenePass> ScenePasses(float upside_down_track);

class GlowBlobs : public Scene {
 public:
  GlowBlobs();
  ~GlowBlobs() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;
  std::vector<std::string> SwitchTracks() const override;

  void OpenTracks();
  void InitFloor();
  void InitSphere();
  void InitShips();
  void AddShipParts(Objects3D& scene, const std::string& ship_node, const std::string& prefix,
                    const glm::vec4& colour);
  void ScheduleProjectiles();
  void InitCubes();
  void InitGreetz();
  void InitCore();
  void DrawSphere();
  void DrawShips();
  void DrawProjectiles();
  void DrawCubes();
  void DrawGreetz();
  void DrawCore();
  float GetShipAngle(const std::string& axis) const;

  // For tests: the scene graph.
  Objects3D& Graph() { return _scene; }

 private:
  void DrawEngine(Effects::Fire& fire, double beat, float engine_track, const std::string& prefix,
                  const glm::vec4& colour);

  Objects3D _scene;
  Effects::Fire _red_engine_fire{0};
  Effects::Fire _blue_engine_fire{4};
  std::vector<ProjectileShot> _projectiles;
  glm::vec4 _blue_color{0.2f, 0.6f, 1.0f, 0.2f};
  glm::vec4 _red_color{1.0f, 0.2f, 0.2f, 0.2f};
  // The greetings with their cube font and widths (the layout shared with the cube
  // formers scene), made from _greetz in InitGreetz.
  std::unique_ptr<CubeFormation::Greetings> _greetings;
  int32_t _max_greet_width = 0;
  int32_t _max_greet_height = 0;
  std::vector<std::string> _greetz;
  CubeFormation::CubeInstances _cube_instances;
  CubeFormation::CubeInstances _greetz_instances;
};
