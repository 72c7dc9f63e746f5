/*
 * Loads a gas planet and builds up to seven ribbon meshes whose geometry is rebuilt every frame.
 * InitRibbons maps each ribbon's notes to their positions among the note track's keys.
 * UpdateRibbons reads the layout tracks and advances a per-ribbon history from the track's note
 * values. DrawRibbons turns each history ring into a triangle strip and swaps it into that
 * ribbon's primitive. If note data or a note is missing, the count drops to 0 and only the planet
 * draws.
 */
#include "scenes/gh22planetribbons/gh22planetribbons.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/music/track_table.h"
#include "util/rehearsal.h"
#include "util/saturate.h"
#include "util/texture/texture.h"

namespace {

const char* kPlanetFile = "data/models/zendrift/gh22_pexa11/Orange Gas Planet.glb";
const char* kRingTexture = "data/scenes/gh22planetribbons/ringtex2.png";
constexpr int32_t kMaxRibbons = 7;
// Far beyond any ring a frame can show; keeps a wild track value from asking for
// gigabytes of history.
constexpr int32_t kMaxSamples = 1 << 16;

const std::vector<TrackDefault> kRibbonTracks = {
    {"prbnLineWidth", 4.0f},  {"prbnInnerRadius", 1.2f}, {"prbnSpacing", 0.1f},
    {"prbnHeight", 3.0f},     {"prbnSamples", 1024.0f},  {"prbnRibbonWidth", 5.0f},
    {"prbnAngleOffset", 0.0f}};

}  // namespace

void Gh22PlanetRibbons::Init() {
  // Keys 0 to 6 match kMaxRibbons. Ribbons 5 and 6 follow one note each, the rest three.
  _ribbon_notes = {{0, {54, 66, 78}}, {1, {61, 73, 81}}, {2, {62, 74, 86}}, {3, {59, 71, 83}},
                   {4, {76, 68, 80}}, {5, {77}},         {6, {91}}};
  _scene.AddCamera();
  _scene.AddLight();
  _scene.Load(kPlanetFile, false);
  _scene.SetSkyBox(glm::vec3(0.0f), 150.0f);
  InitRibbons();
  _scene.PrintStats(false, 0, 0);
  _scene.Prewarm();
}

void Gh22PlanetRibbons::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

void Gh22PlanetRibbons::DropRibbons(const std::string& why) {
  Log("Gh22PlanetRibbons: {}; the planet is shown without ribbons", why);
  _ribbon_count = 0;
  _ribbon_keys.clear();
}

void Gh22PlanetRibbons::InitRibbons() {
  OpenTrackTable(*_music, "", kRibbonTracks);

  // Without note data (a production run on the silent clock) there is nothing to play.
  _track_index = _music->note_data ? _music->find_track(_note_track_name) : -1;
  if (!_music->note_data) {
    DropRibbons("no note data is loaded");
  } else if (_track_index < 0) {
    DropRibbons("no note track \"" + _note_track_name + "\"");
  } else {
    // The count is capped both by kMaxRibbons and by the number of notes in the track.
    _ribbon_count = std::min(_music->get_num_track_notes(static_cast<uint32_t>(_track_index)), kMaxRibbons);
    const std::vector<uint8_t> keys = _music->get_track_keys(static_cast<uint32_t>(_track_index));
    std::unordered_map<int32_t, int32_t> position;
    // Maps a note number to its index in the key list; a repeated key keeps its last index.
    for (size_t i = 0; i < keys.size(); ++i) position[keys[i]] = static_cast<int32_t>(i);
    for (const auto& [ribbon, notes] : _ribbon_notes) {
      for (const int32_t note : notes) {
        const auto it = position.find(note);
        if (it == position.end()) {
          // DropRibbons clears the keys gathered so far. The break leaves the inner loop, and the
          // count check below stops the outer one.
          DropRibbons("note " + std::to_string(note) + " of ribbon " + std::to_string(ribbon) +
                      " is not in track \"" + _note_track_name + "\"");
          break;
        }
        _ribbon_keys[ribbon].push_back(it->second);
      }
      if (_ribbon_count == 0) break;
    }
  }

  // One material is shared by every ribbon primitive and alpha-blends the ring texture over the
  // scene.
  auto material = std::make_shared<Material>();
  material->name = "ribbons";
  material->metallic_factor = 0.0f;
  material->alpha_mode = AlphaModeBlend;
  material->blend_src = GL_SRC_ALPHA;
  material->blend_dst = GL_ONE_MINUS_SRC_ALPHA;
  material->base_color_factor = glm::vec4(1.0f);
  material->base_color_texture = std::make_shared<Texture>(kRingTexture, true, true);

  // One primitive and mesh node per ribbon. With a count of 0 none are made, so the per-frame
  // loops do nothing.
  for (int32_t j = 0; j < _ribbon_count; ++j) {
    auto primitive = std::make_shared<Primitive>();
    primitive->name = "ribbonTris" + std::to_string(j);
    primitive->positionComponents = 3;
    primitive->normalComponents = 3;
    primitive->texCoordComponents = 2;
    primitive->colorComponents = 4;
    primitive->mode = GL_TRIANGLE_STRIP;
    primitive->attributesDirty = true;
    _scene.SetMaterial(primitive, material);
    _ribbon_nodes.push_back(_scene.AddMeshNode(_scene.AddMesh(primitive)));
    _ribbon_primitives.push_back(primitive);
  }
}

void Gh22PlanetRibbons::UpdateRibbons() {
  _line_width = _music->get_sync_value("prbnLineWidth");
  _layout.inner_radius = _music->get_sync_value("prbnInnerRadius");
  _layout.spacing = _music->get_sync_value("prbnSpacing");
  _layout.height_scale = _music->get_sync_value("prbnHeight") * 0.1f;
  // Holds the sample count between 0 and 65536 however wild the track value is.
  _samples = SaturatingClamp<int32_t>(_music->get_sync_value("prbnSamples"), 0, kMaxSamples);
  // The flag is never reset, so the message appears at most once per scene.
  if (_samples < 1 && !_said_no_samples) {
    _said_no_samples = true;
    Log("Gh22PlanetRibbons: \"prbnSamples\" is below 1; no ribbons while it stays there");
  }
  // The sound history goes with the show's own frames only.
  if (_ribbon_count <= 0 || InRehearsal()) return;

  _history.Resize(_ribbon_count, _samples);
  const uint32_t track = static_cast<uint32_t>(_track_index);
  // For each beat Advance asks about, the callback writes one level per ribbon from the notes
  // sounding at that beat. The size check covers a values vector shorter than the count.
  _history.Advance(static_cast<float>(_music->get_beat()), [&](float beat, std::vector<float>& values) {
    const std::vector<float> notes = _music->get_track_values(track, beat);
    for (int32_t r = 0; r < _ribbon_count && static_cast<size_t>(r) < values.size(); ++r) {
      values[r] = RibbonLevel(notes, _ribbon_keys[r]);
    }
  });
}

void Gh22PlanetRibbons::DrawRibbons() {
  const float beat = static_cast<float>(_music->get_beat());
  // Keeps the line width between 1 and 64.
  glLineWidth(std::clamp(_line_width, 1.0f, 64.0f));
  _layout.ribbon_width = _music->get_sync_value("prbnRibbonWidth") * 0.01f;
  // Degrees to radians: a value of 90 becomes about 1.5708.
  _layout.angle_offset = _music->get_sync_value("prbnAngleOffset") * 0.017453292f;
  // The count is -1 before Init, so it is held at 0 or more.
  _layout.ribbon_count = std::max(_ribbon_count, 0);

  // Total span of all ribbons. With the defaults (7 ribbons, spacing 0.1, width 5 × 0.01) it is 6
  // × 0.1 + 0.05 = 0.65. A zero or NaN span triggers the message once.
  const float total = static_cast<float>(_ribbon_count - 1) * _layout.spacing + _layout.ribbon_width;
  if (_ribbon_count > 0 && !(std::fabs(total) > 0.0f) && !_said_no_width) {
    _said_no_width = true;
    Log("Gh22PlanetRibbons: the ribbons have no width to lay their texture over; none drawn while so");
  }

  RibbonStrip strip;
  for (int32_t g = 0; g < _ribbon_count; ++g) {
    Primitive& p = *_ribbon_primitives[g];
    const std::vector<float> empty;
    // A ribbon without a history ring is built from an empty vector.
    BuildRibbonStrip(static_cast<size_t>(g) < _history.rings.size() ? _history.rings[g] : empty,
                     _history.write_position, g, _layout, beat, strip);
    // Swapping hands over the new buffers without copying, and leaves the primitive's old buffers
    // in strip for the next ribbon.
    p.positions.swap(strip.positions);
    p.normals.swap(strip.normals);
    p.texCoords.swap(strip.texcoords);
    p.colors.swap(strip.colors);
    p.attributesDirty = true;
    // An empty strip (no samples, no width) is left out of drawing altogether.
    _ribbon_nodes[g]->visible = !p.positions.empty();
  }
}

void Gh22PlanetRibbons::Draw() {
  // Common camera and light update first, then the ribbon tracks and history, then the new strips,
  // and the scene graph last.
  UpdateCommon3D(_scene, *this);
  UpdateRibbons();
  DrawRibbons();
  _scene.DrawSceneGraph();
}

std::unique_ptr<Scene> CreateGh22PlanetRibbons() { return std::make_unique<Gh22PlanetRibbons>(); }
