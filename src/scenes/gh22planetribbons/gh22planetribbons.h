// A gas giant inside seven flat ring ribbons that play the music: each ribbon follows a
// group of notes of the "MIDI 2077" track, a ring of loudness samples lifting it like a
// radar trace around the planet, newest at one end and fading towards the other.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "objects3d/objects3d.h"
#include "scenes/gh22planetribbons/ribbon_history.h"
#include "scenes/scene.h"

class Gh22PlanetRibbons final : public Scene {
 public:
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

  void InitRibbons();
  void UpdateRibbons();
  void DrawRibbons();

  int32_t ribbon_count() const { return _ribbon_count; }
  const RibbonHistory& history() const { return _history; }

 private:
  // Leaves the scene without ribbons and says why, once.
  void DropRibbons(const std::string& why);

  Objects3D _scene;
  std::vector<std::shared_ptr<Primitive>> _ribbon_primitives;
  std::vector<std::shared_ptr<SceneNode>> _ribbon_nodes;
  std::string _note_track_name = "MIDI 2077";
  RibbonHistory _history;
  float _line_width = 4.0f;
  RibbonLayout _layout;
  int32_t _samples = 512;
  int32_t _track_index = -1;
  int32_t _ribbon_count = -1;
  std::map<int32_t, std::vector<int32_t>> _ribbon_notes;
  std::map<int32_t, std::vector<int32_t>> _ribbon_keys;
  bool _said_no_samples = false;
};
