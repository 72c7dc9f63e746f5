// The interstellar probe alone under the common camera and light, placed by the "probe"
// tracks.
#pragma once

#include <memory>

#include "objects3d/objects3d.h"
#include "scenes/scene.h"

class Music;

// Opens the eight probe tracks (shared by name with the star-system and greetings scenes).
void OpenProbeTracks(Music& music);
// Places the probe node from the probe tracks.
void UpdateProbe(SceneNode& probe_node, Music& music);

inline constexpr const char* kProbeFile = "data/models/zendrift/gh22_dren/Probe5_textured.glb";

class Gh22Probe5Solo final : public Scene {
 public:
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;
  std::vector<std::string> SwitchTracks() const override;
  void UpdateProbe();

 private:
  Objects3D _scene;
  std::shared_ptr<SceneNode> _probe_node;
};
