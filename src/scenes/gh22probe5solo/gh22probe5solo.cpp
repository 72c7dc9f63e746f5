/*
 * Shows the probe model on its own. Init opens the probe tracks with their defaults, adds camera,
 * light and the probe node and turns shadows on. Each Draw runs the common 3D update, sets the
 * probe's matrix from the current track values and draws the graph.
 */
#include "scenes/gh22probe5solo/gh22probe5solo.h"

#include "objects3d/model_cache.h"
#include "scenes/gh22probe5solo/probe_placement.h"
#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/light/light.h"
#include "util/music/music.h"
#include "util/music/track_table.h"

void OpenProbeTracks(Music& music) {
  static const std::vector<TrackDefault> tracks = {
      {"probeSize", 1.0f}, {"probeX", 5.0f},    {"probeY", 5.0f},    {"probeZ", 5.0f},
      {"probeRotX", 0.0f}, {"probeRotY", 1.0f}, {"probeRotZ", 0.0f}, {"probeRotation", 0.0f}};
  OpenTrackTable(music, "", tracks);
}

void UpdateProbe(SceneNode& probe_node, Music& music) {
  // Position and turn axis are read by a prefix plus axis names matching the table above; the
  // matrix is rebuilt from scratch every frame, so nothing accumulates.
  probe_node.SetMatrix(ProbeMatrix(music.get_sync_vec3("probe", "X", "Y", "Z"), music.get_sync_value("probeSize"),
                                   music.get_sync_vec3("probeRot", "X", "Y", "Z"),
                                   music.get_sync_value("probeRotation")));
}

void Gh22Probe5Solo::Init() {
  OpenProbeTracks(*_music);
  _scene.AddCamera();
  _scene.AddLight();
  _probe_node = _scene.AddChild(_model_cache->GetModel(kProbeFile));
  TurnShadowsOn(_scene);
  _scene.Prewarm();
}

std::vector<std::string> Gh22Probe5Solo::SwitchTracks() const { return ShadowSwitchTracks(); }

void Gh22Probe5Solo::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

// The :: is needed because this member hides the free function of the same name.
void Gh22Probe5Solo::UpdateProbe() { ::UpdateProbe(*_probe_node, *_music); }

void Gh22Probe5Solo::Draw() {
  UpdateCommon3D(_scene, *this);
  UpdateProbe();
  _scene.DrawSceneGraph();
}

std::unique_ptr<Scene> CreateGh22Probe5Solo() { return std::make_unique<Gh22Probe5Solo>(); }
