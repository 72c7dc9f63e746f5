// QRTTrain: the recycling-train stage. An 80 x 50 text-mode picture (a rotozoom with the
// panning logo, or a text-mode fire) is either shown alone or put on the screen of a CRT
// monitor in a 3D stage: asphalt floor, spectrum train, clowns, a keyboard lit by the
// lead, a freight train, recycling bins, spinning picture sprites, a box fire copying the
// text-mode fire, typed greetings and a laser of rays from the stage's glow.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "objects3d/objects3d.h"
#include "scenes/qrttrain/qrt_layout.h"
#include "scenes/scene.h"
#include "util/ascii/asciiengine.h"

class AsciiFire;
class FBO;
class RawLoader;
class RotoZoom;
class Text;
namespace Effects {
class RadialBlur;
}

// The 20 lines of the typed text.
const std::vector<std::string>& QRTGreetings();

class QRTTrain : public Scene {
 public:
  QRTTrain();
  ~QRTTrain() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;
  std::vector<std::string> SwitchTracks() const override;

  // The stage, for tests that look at what a frame set up.
  Objects3D& world() { return _world; }
  Objects3D& sprite_world() { return _sprite_world; }
  FBO* text_fbo() { return _text_fbo.get(); }
  AsciiEngine& ascii() { return _ascii; }

 private:
  void InitSpectrumTrain();
  void InitFloor();
  void InitClowns();
  void InitCrtMonitor();
  void InitKeyboard();
  void InitTrain();
  void InitRecycling();
  void InitFire();
  void InitRastaField();
  void InitLaserText();
  void AddTexturedPlane(const glm::mat4& transform, const std::string& picture);
  void BuildSnapshots();

  void UpdateFocus();
  void UpdateLight();
  void UpdateFireDecay();
  void DrawLightBox();
  void DrawSpectrumTrain();
  void DrawClowns();
  void DrawCrtMonitor();
  void DrawKeyboard();
  void DrawFire();
  void DrawRastaField();
  void DrawRecycling();
  void DrawTrain();
  void DrawText();
  void DrawLaserText();

  float Track(const char* name) const;
  SceneNode& Node(const std::string& name) { return *_world.GetNode(name); }

  Objects3D _world;
  Objects3D _sprite_world;
  std::unique_ptr<FBO> _text_fbo;
  AsciiEngine _ascii;
  std::unique_ptr<AsciiFire> _ascii_fire;
  std::unique_ptr<RotoZoom> _roto_zoom;
  std::unique_ptr<RawLoader> _raw_loader;
  std::vector<float> _fft_snapshots;  // kBins floats per snapshot
  int64_t _snapshot_count = 0;
  std::vector<float> _live_fft;
  SceneNode* _floor_node = nullptr;
  std::shared_ptr<SceneNode> _recycling_node;
  std::vector<SceneNode*> _sprite_nodes;
  std::vector<std::shared_ptr<Material>> _key_materials;  // per key set, the set's own material
  std::set<int> _keys_reported;  // notes outside the keyboard, logged once each
  std::unique_ptr<Text> _text;
  std::unique_ptr<Effects::RadialBlur> _radial_blur;
  qrt::BoxList _boxes;  // scratch of the spectrum train and the box fire
  glm::vec3 _crt_min{0.0f}, _crt_max{0.0f};
};
