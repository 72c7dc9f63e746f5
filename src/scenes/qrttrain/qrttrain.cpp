/*
 * Builds and draws a concert stage in two worlds. _world holds the glTF models together with a
 * built floor, monitor screen and recycling bins. _sprite_world holds four textured sprites and is
 * given _world's first camera. Init loads each part and opens its track table. Draw reads tracks
 * every frame, turns them into instance matrices and material values through the qrt layout
 * functions, renders _world and then _sprite_world, and draws the laser blur last. The text-mode
 * screen (_ascii, fed by the fire, rotozoom and logo) and the typed-text framebuffer become the
 * monitor screen's texture. Nodes are looked up by the names the loader gives them, so the order
 * of loads in Init fixes names such as "cube_flat-Cube-1".
 */
#include "scenes/qrttrain/qrttrain.h"

#include <GL/glew.h>
#include <FTGL/ftgl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "effects/radialblur.h"
#include "scenes/scene_classes.h"
#include "util/music/track_table.h"
#include "util/ascii/asciifire.h"
#include "util/ascii/rawloader.h"
#include "util/ascii/rotozoom.h"
#include "util/camera/camera.h"
#include "util/color/color.h"
#include "util/fbo/fbo.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/saturate.h"
#include "util/text/text.h"
#include "util/texture/texture.h"

namespace {

constexpr const char* kCubeFile = "data/models/zendrift/cube_flat/cube_flat.glb";
constexpr const char* kKeyboardFile = "data/models/zendrift/qrt/keyboard.gltf";
constexpr const char* kClownFile = "data/models/zendrift/clown/clown.gltf";
constexpr const char* kCrtFile = "data/models/sketchfab/crt_monitor/crt.gltf";
constexpr const char* kTrainFile = "data/models/zendrift/train/train.gltf";
constexpr const char* kLogoFile = "data/scenes/qrt20/textbigsprite/zendrift.raw";
// This is the upper limit for textLaserIterations, applied in DrawLaserText.
constexpr int kMaxLaserTaps = 200;

// Each table pairs track names with default values. The Init step of its part opens it with an
// empty prefix, and Draw reads the same names back through Track.
const std::vector<TrackDefault> kSpectrumTracks = {
    {"fftrEnable", 0},      {"fftrMultiplier", 4},    {"fftrCeiling", 8},     {"fftrScale", 0.01f},
    {"fftrBands", 16},      {"fftrRows", 64},         {"fftrSpacing", 2.05f}, {"fftrVoxelize", 1},
    {"fftrFallOff", 2},     {"fftrSensitivity", 50},  {"fftrBoxScale", 0.1f}, {"fftrBoxEmission", 0.4f},
    {"fftrZoffset", 80},    {"fftrMoving", 1},        {"fftrBaseLight", 0},   {"fftrLowHue", 225},
    {"fftrLowSat", 100},    {"fftrLowLight", 16},     {"fftrHighHue", 180},   {"fftrHighSat", 36},
    {"fftrHighLight", 100}, {"fftrColorRange", 7},    {"fftrMetallic", 0.1f}, {"fftrRoughness", 0.5f}};
const std::vector<TrackDefault> kClownTracks = {
    {"clownEnabled", 1}, {"clownScale", 1},  {"clownX", 3.9f},  {"clownY", 0},        {"clownZ", 0},
    {"clownNumX", 1},    {"clownNumZ", 1},   {"clownStep", 5},  {"clownRotate", -90}};
const std::vector<TrackDefault> kMonitorTracks = {
    {"crtmEnabled", 1},  {"crtmScale", 1},      {"crtmX", 0},           {"crtmY", 0},
    {"crtmZ", 0},        {"crtmRotate", 0},     {"crtmRotateY", 0},     {"crtmRotateZ", 0},
    {"crtmSinProg", 0},  {"crtmSinHeight", 1},  {"crtsEnable", 1}};
const std::vector<TrackDefault> kKeyboardTracks = {
    {"keybEnable", 0}, {"keybX", 0}, {"keybY", 0}, {"keybZ", 0}, {"keybScale", 1}};
const std::vector<TrackDefault> kTrainTracks = {
    {"trainEnabled", 1}, {"trainScale", 0.2f}, {"trainX", 3.9f}, {"trainY", 3.9f}, {"trainZ", 0},
    {"trainRotate", -90}};
const std::vector<TrackDefault> kRecyclingTracks = {
    {"recyEnable", 1}, {"recyX", 0}, {"recyZ", 0}, {"recyInstances", 1}, {"recyDist", 5}};
const std::vector<TrackDefault> kFireTracks = {
    {"fireEnable", 1},      {"fireDecay", 0.1f},   {"fireDecayTarget", 0.25f}, {"fireDecaySpeed", 0.2f},
    {"fireScale", 1.5f},    {"fireSpacing", 2.1f}, {"fireSpread", 1},          {"fireSpreadXMul", 2},
    {"fireBurn", 1},        {"fireLean", -2},      {"fireX", 0},               {"fireY", 0},
    {"fireZ", 0},           {"asciiFullScreen", 0}, {"asciiScene", 0}};
const std::vector<TrackDefault> kStarTracks = {
    {"rastaEnable", 1},    {"rastaNumStars", 256},   {"rastaX", 0},        {"rastaY", 0},
    {"rastaZ", 0},         {"rastaXRange", 250},     {"rastaYRange", 20},  {"rastaZRange", 150},
    {"rastaScale", 20},    {"rastaMoveSpeed", 1},    {"rastaRotSpeed", 1}, {"billEnable", 1},
    {"billX", 0},          {"billY", 0},             {"billZ", 0}};
const std::vector<TrackDefault> kTextTracks = {
    {"textX", 0},          {"textY", 0},           {"textDistY", 0.1f},        {"textScaleX", 1},
    {"textSize", 20},      {"textStart", 0},       {"textProg", 0},            {"textLaserOn", 0},
    {"textLaserAlpha", 1}, {"textLaserStepSize", 1}, {"textLaserIterations", 100}};
const std::vector<TrackDefault> kStageTracks = {
    {"lightX", 3},         {"lightY", 1.5f},      {"lightZ", 1},         {"lightRange", 50},
    {"lightIntensity", 150}, {"lightHue", 0.5f},  {"lightSat", 1},       {"lightLight", 1},
    {"rndrExposure", 1},   {"rndrGlow", 1},       {"shadowClip", 1},     {"shadowEnabled", 1},
    {"lboxScale", 3},      {"lboxDist", 4},       {"lboxRot", 45},       {"focusEnable", 0},
    {"focusPoint", 5},     {"focusRange", 50},    {"focusFalloff", 15}};

// Shows or hides a node and everything under it.
void Show(SceneNode& node, bool on) {
  // The visible and enabled flags are always set together.
  node.visible = on;
  node.enabled = on;
}


// Hands the boxes to a node and its material. A lone box is drawn without instance
// colours, in its material's own.
void Place(const qrt::BoxList& boxes, SceneNode& node, Material& material) {
  // The lists are copied, so when DrawFire later clears and refills the shared _boxes, the
  // spectrum node keeps its own boxes.
  node.matrices = boxes.matrices;
  material.instance_base_colors = boxes.base;
  material.instance_emission_colors = boxes.emission;
}

}  // namespace

const std::vector<std::string>& QRTGreetings() {
  // The list is built once and kept. DrawText passes it to TypedLines, which starts at the line
  // given by textStart.
  static const std::vector<std::string> lines = {
      "FJELLBYTE",   "GRUVLAMPE",  "SKARV",       "TUNDRA SIX",  "BLIKKBOKS",
      "VOLTMOSE",    "KOBBERTAK",  "HAVGAP",      "RUSTFRI",     "SNOFNUGG",
      "LYSKASTER",   "MYRULL",     "PIXELSKOG",   "TORDENKAKE",  "SILDREKKE",
      "BRUSEHODE",   "KULDEGRAD",  "NATTRAVN",    "JERNSPOR",    "STJERNESTOV"};
  return lines;
}

QRTTrain::QRTTrain() = default;
QRTTrain::~QRTTrain() = default;

// Each read asks the music object by name. Nothing is cached between calls.
float QRTTrain::Track(const char* name) const { return _music->get_sync_value(name); }

// ---- Init ----------------------------------------------------------------------------------

void QRTTrain::Init() {
  // The spectrum cube is loaded first and becomes "cube_flat-Cube". The load below becomes
  // "cube_flat-Cube-1" and InitFire's becomes "cube_flat-Cube-2". The Draw methods look up those
  // names, so these calls must stay in this order.
  InitSpectrumTrain();
  _world.Load(kCubeFile, false);  // the light box's cube, "cube_flat-Cube-1"
  InitFloor();
  InitClowns();
  InitCrtMonitor();
  InitKeyboard();
  InitTrain();
  // InitRecycling hangs its bins under the scene's first node, which comes from the loads made
  // before it.
  InitRecycling();
  InitFire();
  InitRastaField();
  // Both draw into the _ascii screen, which Draw renders only in the text-mode branches.
  _roto_zoom = std::make_unique<RotoZoom>(&_ascii);
  _raw_loader = std::make_unique<RawLoader>(&_ascii, kLogoFile, 300, 80);
  InitLaserText();
  OpenTrackTable(*_music, "", kStageTracks);

  // This is the starting view. UpdateFocus resets near and far and updates the camera every frame.
  Camera& camera = *_world.AddCamera();
  camera.LookAt({-3.899f, 16.361f, 76.495f}, {-3.415f, 16.145f, 75.647f}, {-0.042f, 0.962f, -0.269f});
  camera.SetNearFar(0.15f, 1500.0f);
  Light& light = *_world.AddLight();
  light.SetName("Main light");
  light.SetPosition(-16.0f, 8.0f, 11.0f);
  light.UpdateMatrices();
  light.colour = glm::vec3(1.0f);
  light.SetNearFar(0.15f, 300.0f);

  // Every spectrum snapshot of the song is fetched here, once, before the first frame.
  BuildSnapshots();
  _world.SetSkyBox(glm::vec3(0.0f), 150.0f);
  _ascii_fire = std::make_unique<AsciiFire>(&_ascii);
  LogVerbose("NodeTree ALL nodes:");
  _world.PrintStats(false, 0, 0);
  LogVerbose("NodeTree enabled only:");
  _world.PrintStats(true, 0, 0);
  _sprite_world.scene.cameras.push_back(_world.scene.cameras.front());
  _radial_blur = std::make_unique<Effects::RadialBlur>();
  _world.settings.shadows = true;
  _world.settings.glow = true;
  // Shadows start on, with their textures made before Prewarm. Draw sets them again every frame
  // from shadowEnabled.
  for (const auto& l : _world.scene.lights) {
    l->castShadows = true;
    l->CreateShadowTextures();
  }
  _world.Prewarm();
}

void QRTTrain::InitSpectrumTrain() {
  _world.Load(kCubeFile, false);
  OpenTrackTable(*_music, "", kSpectrumTracks);
}

void QRTTrain::BuildSnapshots() {
  Music& m = *_music;
  // A dummy music object gives 0 seconds and no snapshots. For example, 200 beats at tempo 120
  // give 100 s and 3201 snapshots of 1024 floats each.
  const double seconds = m.dummy ? 0.0 : m.get_length_beats() * 60.0 / m.tempo;
  _snapshot_count = qrt::SpectrumSnapshotCount(m.dummy, seconds, m.tempo);
  LogVerbose("Total beats {}, snapshots: {}", m.get_length_beats(), _snapshot_count);
  _fft_snapshots.assign(static_cast<size_t>(_snapshot_count) * qrt::kBins, 0.0f);
  LogVerbose("Allocated");
  LogVerbose("BPM is {}", m.tempo);
  for (int64_t i = 0; i < _snapshot_count; ++i) {
    // Snapshot i is fetched at i × 0.0625 = i / 16, the same position that DrawSpectrumTrain
    // passes as the beat. That makes index = beat × kSnapshotsPerBeat hold in both places.
    m.get_fft(&_fft_snapshots[static_cast<size_t>(i) * qrt::kBins], static_cast<float>(i * 0.0625));
  }
  // This buffer receives the live spectrum for row 0 of the train each frame.
  _live_fft.assign(qrt::kBins, 0.0f);
  LogVerbose("Got them ffts");
}

void QRTTrain::InitFloor() {
  auto material = std::make_shared<Material>(DefaultWhite);
  material->name = "Floor Material";
  material->base_color_factor = {0.2f, 0.2f, 0.2f, 1.0f};
  material->emissive_factor = glm::vec3(0.0f);
  material->roughness_factor = 1.0f;
  material->metallic_factor = 0.0f;
  material->base_color_texture = std::make_shared<Texture>("data/materials/asphalt13/Asphalt13_diffuse_4k.jpg");
  material->normal_texture = std::make_shared<Texture>("data/materials/asphalt13/Asphalt_13_normal_4k.jpg");
  material->metallic_roughness_texture =
      std::make_shared<Texture>("data/materials/asphalt13/Asphalt_13_roughness__4k.jpg");
  material->occlusion_texture = std::make_shared<Texture>("data/materials/asphalt13/Asphalt_13_ao_4k.jpg");
  std::shared_ptr<Primitive> plane = CreatePlane(3000.0f, 3000.0f, 1000.0f);
  _world.SetMaterial(plane, material);
  std::shared_ptr<SceneNode>& node = _world.AddMeshNode(_world.AddMesh(plane));
  node->name = "FloorNode";
  // This is a non-owning pointer to a node held by _world's shared pointer.
  _floor_node = node.get();
}

void QRTTrain::InitClowns() {
  _world.Load(kClownFile, true);
  // Two parts of the clown model are hidden for good. DrawClowns instances "clown-Body_7".
  Show(Node("clown-Cube"), false);
  Show(Node("clown-Cube_001"), false);
  OpenTrackTable(*_music, "", kClownTracks);
}

void QRTTrain::InitCrtMonitor() {
  _world.Load(kCrtFile, true);
  _world.GetBoundingBox("crt", _crt_min, _crt_max);
  LogVerbose("CRT node min: {} {} {}", _crt_min.x, _crt_min.y, _crt_min.z);
  LogVerbose("CRT node max: {} {} {}", _crt_max.x, _crt_max.y, _crt_max.z);
  const glm::vec3 centre = (_crt_min + _crt_max) * 0.5f;
  LogVerbose("CRT node center: {}", fmt::format("({}, {}, {})", centre.x, centre.y, centre.z));
  // The screen plane is three quarters of the monitor's depth on each side.
  const float d = (_crt_max.z - _crt_min.z) * 0.75f;
  std::shared_ptr<Primitive> plane = CreatePlane(d, d, 1.0f);
  // The turns, the squash and the slight tilt are baked into the plane's vertices, so the screen
  // node's own matrix carries only its offset.
  glm::mat4 t = glm::rotate(glm::mat4(1.0f), -1.5707964f, glm::vec3(1, 0, 0));
  t = glm::rotate(t, 1.5707964f, glm::vec3(0, 0, 1));
  t = glm::scale(t, glm::vec3(1.0f, 0.88f, 0.95f));
  t = glm::rotate(t, -0.075f, glm::vec3(1, 0, 0));
  plane->TransformVertices(t);
  auto material = std::make_shared<Material>();
  material->base_color_factor = {0.0f, 0.0f, 0.0f, 1.0f};
  material->roughness_factor = 1.0f;
  material->metallic_factor = 0.0f;
  _world.SetMaterial(plane, material);
  std::shared_ptr<SceneNode>& screen = _world.AddMeshNode(_world.AddMesh(plane), _world.GetNode("crt"));
  screen->name = "crt_screen";
  // The screen is pushed along x by 0.833 of the box's max x, in the monitor node's frame.
  screen->matrices[0] = glm::translate(screen->matrices[0], glm::vec3(0.833f * _crt_max.x, 0.0f, 0.0f));
  OpenTrackTable(*_music, "", kMonitorTracks);
}

void QRTTrain::InitKeyboard() {
  _world.Load(kKeyboardFile, true);
  // Knobs 0..11 are hidden, and the merge below instances knobs 12..35 on Knob_012.
  for (const std::string& name : qrt::FormatKeyNodeName("keyboard-Knob_", 3, 0, 11)) Show(Node(name), false);
  for (const char* name : {"keyboard-Camera", "keyboard-Camera_001", "keyboard-Camera_002", "keyboard-Lamp",
                           "keyboard-Floppy_Drive_001"})
    Show(Node(name), false);
  // A numbered run becomes instances of its first node; the others are hidden.
  auto merge = [this](const std::string& prefix, int digits, int first, int last, auto excluded) {
    const std::vector<std::string> names = qrt::FormatKeyNodeName(prefix, digits, first, last);
    SceneNode& base = Node(names.front());
    for (int i = first + 1; i <= last; ++i) {
      SceneNode& node = Node(names[static_cast<size_t>(i - first)]);
      if (!excluded(i)) base.matrices.push_back(node.matrices.front());
      Show(node, false);
    }
    Show(base, true);
  };
  merge("keyboard-Knob_", 3, 12, 35, [](int) { return false; });
  // These three calls pair the faders: Fader_000 gets 003, Fader_001 gets 004 and Fader_002 gets
  // 005. A later call shows again the base that an earlier call hid, so the calls must stay in
  // this order.
  merge("keyboard-Fader_", 3, 0, 5, [](int i) { return i != 3; });
  merge("keyboard-Fader_", 3, 1, 5, [](int i) { return i != 4; });
  merge("keyboard-Fader_", 3, 2, 5, [](int i) { return i != 5; });
  for (int set = 0; set < 3; ++set) {
    // Instances are added in ascending key order, so the position FindKeySet gives a key within
    // its set is also its matrix index on the set's base node (Key_00, Key_01 or Key_02). Key 60
    // lies outside the run and remains a node of its own.
    merge("keyboard-Key_", 2, set, 59, [set](int i) {
      const auto found = qrt::FindKeySet(i);
      return !found || found->first != set;
    });
  }
  // The lead track is checked before the key materials are set up. Missing note data passes the
  // check.
  qrt::RequireLeadTrack(_music->note_data.get());
  // The materials are pushed in set order 0..3, which DrawKeyboard relies on when it builds
  // `lists`. Each emission list starts black, with one entry per instance, so it matches the size
  // of its key set.
  for (const char* name : {"keyboard-Key_00", "keyboard-Key_01", "keyboard-Key_02", "keyboard-Key_60"}) {
    SceneNode& node = Node(name);
    std::shared_ptr<Material> material = _world.GetNodeMaterial(node);
    material->instance_emission_colors.assign(node.matrices.size(), glm::vec3(0.0f));
    _key_materials.push_back(material);
  }
  OpenTrackTable(*_music, "", kKeyboardTracks);
}

void QRTTrain::InitTrain() {
  // Only the materials this load adds, those from index `before` on, get the train's roughness and
  // metallic values.
  const size_t before = _world.scene.materials.size();
  _world.Load(kTrainFile, true);
  LogVerbose("We just added {} materials", _world.scene.materials.size() - before);
  for (size_t i = before; i < _world.scene.materials.size(); ++i) {
    _world.scene.materials[i]->roughness_factor = 0.9f;
    _world.scene.materials[i]->metallic_factor = 0.1f;
  }
  for (const std::string& name : qrt::FormatKeyNodeName("train-RailStraight_", 3, 1, 6)) Show(Node(name), false);
  Show(Node("train-RailStraight"), false);
  OpenTrackTable(*_music, "", kTrainTracks);
}

void QRTTrain::InitRecycling() {
  _recycling_node = _world.AddNode(CheckedAt(_world.scene.nodes, 0));
  auto textured = std::make_shared<Material>();
  textured->metallic_factor = 0.9f;
  textured->roughness_factor = 0.1f;
  textured->base_color_texture = std::make_shared<Texture>("data/scenes/qrt20/recycling/white_on_green.jpg");
  textured->metallic_roughness_texture =
      std::make_shared<Texture>("data/scenes/qrt20/recycling/white_on_green_metallic-roughness.jpg");
  auto green = std::make_shared<Material>();
  green->metallic_factor = 0.9f;
  green->roughness_factor = 0.1f;
  green->base_color_factor = {0.20392f, 0.59608f, 0.0f, 1.0f};
  auto metal = std::make_shared<Material>();
  metal->metallic_factor = 1.0f;
  metal->roughness_factor = 0.0f;
  metal->base_color_factor = green->base_color_factor;

  auto add_box = [this](glm::vec3 size, glm::vec3 extents, const std::shared_ptr<Material>& material) {
    std::shared_ptr<Primitive> box = CreateBox(glm::vec3(0.0f), size, extents);
    _world.SetMaterial(box, material);
    return _world.AddMeshNode(_world.AddMesh(box), _recycling_node);
  };
  // Each box is lifted by half its height so that it stands on y = 0.
  std::shared_ptr<SceneNode> outer = add_box({4.4f, 2.2f, 2.2f}, {2, 1, 1}, textured);
  outer->matrices[0] = glm::translate(outer->matrices[0], glm::vec3(0.0f, 1.1f, 0.0f));
  std::shared_ptr<SceneNode> inner = add_box({4.092f, 2.046f, 2.508f}, {2, 1, 1}, green);
  inner->matrices[0] = glm::translate(inner->matrices[0], glm::vec3(0.0f, 1.023f, 0.0f));
  std::shared_ptr<SceneNode> plates = add_box({3.784f, 1.892f, 6.6f}, {1, 1, 1}, metal);
  const glm::mat4 base = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.946f, 0.0f));
  // The three plates are two thin side walls at x = ±1.7974, squashed to 0.05 in x, and one plate
  // flattened to 0.1 in y at z = 0.8514.
  plates->matrices = {
      glm::scale(glm::translate(base, glm::vec3(1.7974f, 0.0f, -0.1892f)), glm::vec3(0.05f, 1.0f, 1.0f)),
      glm::scale(glm::translate(base, glm::vec3(-1.7974f, 0.0f, -0.1892f)), glm::vec3(0.05f, 1.0f, 1.0f)),
      glm::scale(glm::translate(base, glm::vec3(0.0f, 0.0f, 0.8514f)), glm::vec3(1.0f, 0.1f, 1.0f))};
  OpenTrackTable(*_music, "", kRecyclingTracks);
}

void QRTTrain::InitFire() {
  _world.Load(kCubeFile, false);  // the box fire's cube, "cube_flat-Cube-2"
  OpenTrackTable(*_music, "", kFireTracks);
}

// The mask alpha mode cuts out the clear parts of the picture. _sprite_nodes keeps the order of
// the pictures, and DrawRastaField maps StarPlacements' lists onto the nodes by that order.
void QRTTrain::AddTexturedPlane(const glm::mat4& transform, const std::string& picture) {
  std::shared_ptr<Primitive> plane = CreatePlane(1.0f, 1.0f, 1.0f);
  plane->TransformVertices(transform);
  auto material = std::make_shared<Material>();
  material->base_color_factor = glm::vec4(1.0f);
  material->roughness_factor = 1.0f;
  material->metallic_factor = 0.0f;
  material->alpha_mode = AlphaModeMask;
  material->base_color_texture = std::make_shared<Texture>(picture);
  _sprite_world.SetMaterial(plane, material);
  std::shared_ptr<SceneNode>& node = _sprite_world.AddMeshNode(_sprite_world.AddMesh(plane));
  _sprite_nodes.push_back(node.get());
}

void QRTTrain::InitRastaField() {
  glm::mat4 t = glm::rotate(glm::mat4(1.0f), -1.5707964f, glm::vec3(1, 0, 0));
  t = glm::rotate(t, -1.5707964f, glm::vec3(0, 0, 1));
  for (const char* picture : {"giraff.png", "pipe.png", "pot.png", "stjerne.png"})
    AddTexturedPlane(t, std::string("data/scenes/qrt20/kelpa/rastafield/") + picture);
  OpenTrackTable(*_music, "", kStarTracks);
}

void QRTTrain::InitLaserText() {
  _text = std::make_unique<Text>("data/common/fonts/digital-7__mono_.ttf", TextFontBuffer, 256);
  {
    // The guard lives only while the framebuffer is made.
    const KeepFramebufferBinding keep;
    // Its 800 × 600 size is the one Reshape gives the text.
    _text_fbo = std::make_unique<FBO>(800, 600, 5, 0);
  }
  OpenTrackTable(*_music, "", kTextTracks);
}

// The text-mode screen alone or the stage, the monitor's mode, each part of the stage,
// its shadows, glow and laser: each combination draws with programs and state of its own.
std::vector<std::string> QRTTrain::SwitchTracks() const {
  return {"asciiFullScreen", "asciiScene",  "crtmEnabled", "crtsEnable",   "fireEnable",
          "fftrEnable",      "clownEnabled", "keybEnable", "trainEnabled", "recyEnable",
          "rastaEnable",     "textLaserOn", "shadowEnabled", "rndrGlow"};
}

// ---- Reshape and Draw ------------------------------------------------------------------------

void QRTTrain::Reshape(int width, int height) {
  Reshape2D(width, height);
  _world.Reshape(width, height, _aspect);
  _sprite_world.Reshape(width, height, _aspect);
  int w = width, h = height;
  // The text-mode viewport is letterboxed to _aspect. For example, with _aspect 1.6 a 1920 × 1080
  // window is wider than that, so w = 1728 and the viewport starts at x = 96, y = 0. A height of 0
  // takes the second branch.
  if (height > 0 && static_cast<float>(width) / static_cast<float>(height) > _aspect) {
    w = SaturatingCast<int>(height * _aspect);
  } else {
    h = SaturatingCast<int>(width / _aspect);
  }
  _ascii._viewport[0] = (width - w) / 2;
  _ascii._viewport[1] = (height - h) / 2;
  _ascii._viewport[2] = w;
  _ascii._viewport[3] = h;
  // The text always lays out at the framebuffer's fixed 800 × 600, whatever the window's size.
  if (_text) _text->Reshape(800, 600);
}

void QRTTrain::Draw() {
  // In the logo scene the screen is cleared, the rotozoom is drawn and the logo moves with the
  // beat, over x 0..220 and y 0..30. Otherwise the fire steps, and UpdateFireDecay clears the
  // screen first.
  if (Track("asciiScene") >= 0.5f) {
    std::memset(_ascii._screen, 0, sizeof _ascii._screen);
    _roto_zoom->Draw();
    const double b = _music->get_beat();
    _raw_loader->Draw(static_cast<int>((std::sin(b * 0.5) + 1.0) * 110.0),
                      static_cast<int>((std::cos(b / 1.42) + 1.0) * 15.0));
  } else {
    UpdateFireDecay();
  }
  // The full-screen text mode returns before the stage, so in that mode neither the stage nor the
  // laser is drawn.
  if (Track("asciiFullScreen") > 0.5f) {
    glDisable(GL_BLEND);
    _ascii.Render(true);
    return;
  }
  // The text-mode picture and the typed text are seen only on the monitor's screen, each
  // in its own screen mode (the tests of DrawCrtMonitor): in other frames their
  // framebuffers would be filled for nobody. The fire and the rotozoom above still step.
  const bool monitor = Track("crtmEnabled") > 0.5f;
  const float screen = Track("crtsEnable");
  if (monitor && screen > 0.5f && screen <= 1.5f) {
    _ascii.Render(false);
  } else {
    // The stage is drawn in the state the text-mode render leaves (multisampling off
    // among it): a frame that skips the render sets it alike, so it looks the same.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glActiveTexture(GL_TEXTURE0);
  }
  if (monitor && screen > 1.5f) DrawText();

  // The stage starts from normal alpha blending and a grey clear of colour, depth and stencil.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  // UpdateLight must run before DrawLightBox, which places its boxes around the light's new
  // position.
  UpdateFocus();
  UpdateLight();
  DrawLightBox();
  DrawSpectrumTrain();
  DrawClowns();
  DrawCrtMonitor();
  DrawKeyboard();
  DrawFire();
  DrawRastaField();
  DrawRecycling();
  DrawTrain();

  _world.settings.glow = Track("rndrGlow") > 0.5f;
  const bool shadows = Track("shadowEnabled") > 0.5f;
  _world.settings.shadows = shadows;
  // While shadows are on, CreateShadowTextures is called on every light each frame.
  for (const auto& light : _world.scene.lights) {
    light->castShadows = shadows;
    if (shadows) light->CreateShadowTextures();
  }
  _world.settings.look.exposure = Track("rndrExposure");
  _world.settings.light_markers = true;
  _world.settings.light_marker_size = 0.1f;
  _world.DrawSceneGraph();

  // The sprites are drawn after _world, over its picture, with depth testing and depth writes on,
  // and without shadows, glow or light markers.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  _sprite_world.settings.shadows = false;
  _sprite_world.settings.glow = false;
  for (const auto& light : _sprite_world.scene.lights) light->castShadows = false;
  _sprite_world.settings.look.exposure = 1.0f;
  _sprite_world.settings.light_markers = false;
  _sprite_world.settings.light_marker_size = 0.1f;
  _sprite_world.DrawSceneGraph();

  DrawLaserText();
}

void QRTTrain::UpdateFocus() {
  Camera& camera = *_world.GetCamera();
  // Near and far are set again every frame before the camera updates. The focus values are then
  // read from tracks.
  camera.znear = 0.15f;
  camera.zfar = 1500.0f;
  camera.Update(_keyboard, _frame_info, 150.0f, _music);
  camera.focusPoint = Track("focusPoint");
  camera.focusRange = Track("focusRange");
  camera.focusFalloff = Track("focusFalloff");
}

void QRTTrain::UpdateLight() {
  // The last light is the one Init added after all the loads.
  Light& light = *_world.scene.lights.back();
  light.SetPosition(Track("lightX"), Track("lightY"), Track("lightZ"));
  light.UpdateMatrices();
  light.intensity = Track("lightIntensity");
  light.shadowBias = Track("shadowClip");
  light.range = Track("lightRange");
  // Hue, saturation and lightness tracks are already 0..1 here, unlike the spectrum's degree and
  // percent tracks.
  light.colour = HslToRgb({Track("lightHue"), Track("lightSat"), Track("lightLight")});
}

void QRTTrain::DrawLightBox() {
  SceneNode& node = Node("cube_flat-Cube-1");
  Material& material = *_world.GetNodeMaterial(node);
  material.roughness_factor = 0.1f;
  material.metallic_factor = 0.9f;
  const glm::vec3 p = _world.scene.lights.back()->position;
  glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
  m = glm::rotate(m, Track("lboxRot") * 0.017453292f, glm::normalize(glm::vec3(0.1f, 0.3f, 0.8f)));
  m = glm::scale(m, glm::vec3(Track("lboxScale") * 0.01f));
  const float d = Track("lboxDist");
  node.matrices.clear();
  // The six offsets are post-multiplied after the scale, so d is in scaled units. For example,
  // lboxScale 3 and lboxDist 4 give a scale of 0.03 and boxes 0.12 from the light, along the
  // rotated axes.
  for (const glm::vec3 v : {glm::vec3(-d, 0, 0), glm::vec3(d, 0, 0), glm::vec3(0, -d, 0), glm::vec3(0, d, 0),
                            glm::vec3(0, 0, -d), glm::vec3(0, 0, d)}) {
    const glm::mat4 box = glm::translate(m, v);
    if (qrt::Finite(box)) node.matrices.push_back(box);
  }
}

void QRTTrain::DrawSpectrumTrain() {
  SceneNode& node = Node("cube_flat-Cube");
  const bool on = Track("fftrEnable") > 0.5f;
  Show(node, on);
  if (!on) return;
  qrt::SpectrumParams p;
  // Bands and rows are clamped to the layout's caps before the layout sees them.
  p.bands = SaturatingClamp<int>(Track("fftrBands") + 0.5f, 0, qrt::kMaxBands);
  p.rows = SaturatingClamp<int>(Track("fftrRows") + 0.5f, 0, qrt::kMaxRows);
  p.spacing = Track("fftrSpacing");
  p.fall_off = Track("fftrFallOff");
  p.scale = Track("fftrScale");
  p.multiplier = Track("fftrMultiplier");
  p.ceiling = Track("fftrCeiling");
  p.sensitivity = Track("fftrSensitivity");
  p.voxelize = Track("fftrVoxelize") > 0.5f;
  p.box_scale = Track("fftrBoxScale");
  p.emission = Track("fftrBoxEmission");
  p.z_offset = Track("fftrZoffset");
  p.moving = Track("fftrMoving") > 0.5f;
  // Percent tracks are divided by 100 and hues by 360 to get the 0..1 values that SpectrumParams
  // expects.
  p.base_light = Track("fftrBaseLight") * 0.01f;
  p.low = {Track("fftrLowHue") / 360.0f, Track("fftrLowSat") * 0.01f, Track("fftrLowLight") * 0.01f};
  p.high = {Track("fftrHighHue") / 360.0f, Track("fftrHighSat") * 0.01f, Track("fftrHighLight") * 0.01f};
  p.colour_range = Track("fftrColorRange");
  Material& material = *_world.GetNodeMaterial(node);
  material.metallic_factor = Track("fftrMetallic");
  material.roughness_factor = Track("fftrRoughness");

  const double beat = _music->get_beat();
  // The newest row is the snapshot index of the current beat. For example, beat 10.5 gives 168.
  const int64_t newest = SaturatingCast<int64_t>(_music->get_beat() * qrt::kSnapshotsPerBeat);
  qrt::LayoutSpectrum(p, newest, [&](int row, int64_t index) -> const float* {
    // Row 0 shows the spectrum at the current beat, and older rows come from the table. With dummy
    // music the table is empty, so every row reads null, which is silence.
    if (row == 0 && !_music->dummy) {
      _music->get_fft(_live_fft.data(), beat);
      return _live_fft.data();
    }
    // Past the table (a time offset near the song's end) the train shows silence.
    if (index < 0 || index >= _snapshot_count) return nullptr;
    return &_fft_snapshots[static_cast<size_t>(index) * qrt::kBins];
  }, _boxes);
  Place(_boxes, node, material);
}

void QRTTrain::DrawClowns() {
  SceneNode& node = Node("clown-Body_7");
  const bool on = Track("clownEnabled") > 0.5f;
  Show(node, on);
  if (!on) return;
  // Each track unit is a tenth of the model's size. The node is reset to a single identity before
  // the box is measured, so the box is the model's own. Then ground = clownY - min.y × s puts the
  // feet at clownY.
  const float s = Track("clownScale") * 0.1f;
  node.matrices = {glm::mat4(1.0f)};
  glm::vec3 min, max;
  _world.GetBoundingBox(node.name, min, max);
  const float ground = Track("clownY") - min.y * s;
  node.matrices = qrt::ClownPlacements(Track("clownNumX"), Track("clownNumZ"), Track("clownStep"),
                                       {Track("clownX"), 0.0f, Track("clownZ")}, ground, s,
                                       Track("clownRotate") * 0.017453292f);
}

void QRTTrain::DrawCrtMonitor() {
  SceneNode& crt = Node("crt");
  const bool on = Track("crtmEnabled") > 0.5f;
  Show(crt, on);
  if (!on) return;
  const float mode = Track("crtsEnable");
  SceneNode& screen = Node("crt_screen");
  Show(screen, mode > 0.5f);
  std::shared_ptr<Texture> source;
  // In mode (0.5, 1.5] the screen shows the text-mode framebuffer, and above 1.5 it shows the
  // typed text. When the chosen framebuffer has no texture, source stays null and the screen gets
  // no texture.
  if (mode > 0.5f && mode <= 1.5f) {
    const std::shared_ptr<FBO> ascii = AsciiEngineFramebuffer();
    if (ascii && !ascii->textures.empty()) source = ascii->textures.front();
  } else if (mode > 1.5f && !_text_fbo->textures.empty()) {
    source = _text_fbo->textures.front();
  }
  if (mode > 0.5f) {
    Material& material = *_world.GetNodeMaterial(screen);
    material.base_color_factor = glm::vec4(1.0f);
    material.base_color_texture = source;
    material.emissive_factor = glm::vec3(1.0f);
    material.emissive_texture = source;
  }
  crt.matrices = {glm::mat4(1.0f)};
  glm::vec3 min, max;
  _world.GetBoundingBox("crt", min, max);
  const glm::mat4 m = qrt::MonitorMatrix(min, max, Track("crtmScale") * 0.01f,
                                         {Track("crtmX"), Track("crtmY"), Track("crtmZ")}, Track("crtmSinProg"),
                                         Track("crtmSinHeight"),
                                         {Track("crtmRotate"), Track("crtmRotateY"), Track("crtmRotateZ")});
  // A matrix that is not finite leaves the monitor at identity for this frame.
  if (qrt::Finite(m)) crt.matrices = {m};
}

void QRTTrain::DrawKeyboard() {
  SceneNode& keyboard = Node("keyboard");
  const bool on = Track("keybEnable") > 0.5f;
  Show(keyboard, on);
  if (!on) return;
  Music& m = *_music;
  if (m.note_data) {
    const double beat = m.get_beat();
    // The lists follow the set order of _key_materials, so list i belongs to key set i.
    std::vector<glm::vec3>* const lists[4] = {
        &_key_materials[0]->instance_emission_colors, &_key_materials[1]->instance_emission_colors,
        &_key_materials[2]->instance_emission_colors, &_key_materials[3]->instance_emission_colors};
    qrt::LightKeys(m.get_track_keys(qrt::kLeadTrack), m.get_track_values(qrt::kLeadTrack, beat), lists,
                   _keys_reported);
  }
  const float scale = Track("keybScale") * 10.0f;
  glm::mat4 matrix = glm::translate(glm::mat4(1.0f), {Track("keybX"), Track("keybY"), Track("keybZ")});
  // Only the first three columns are scaled, so the translation stays as the tracks give it.
  // keybScale 1 is ten times the model's size.
  for (int c = 0; c < 3; ++c) matrix[c] *= scale;
  if (qrt::Finite(matrix)) keyboard.matrices = {matrix};
}

void QRTTrain::UpdateFireDecay() {
  std::memset(_ascii._screen, 0, sizeof _ascii._screen);
  _ascii_fire->_decay = Track("fireDecay");
  _ascii_fire->_decay_target = Track("fireDecayTarget");
  // The decay speed track is in thousandths.
  _ascii_fire->_decay_speed = Track("fireDecaySpeed") * 0.001f;
  if (Track("fireBurn") > 0.5f) _ascii_fire->Draw(-1);
}

void QRTTrain::DrawFire() {
  SceneNode& node = Node("cube_flat-Cube-2");
  const bool on = Track("fireEnable") > 0.5f;
  Show(node, on);
  if (!on) return;
  Material& material = *_world.GetNodeMaterial(node);
  material.roughness_factor = 0.5f;
  material.metallic_factor = 0.0f;
  material.base_color_factor = {0.0f, 0.0f, 0.0f, 1.0f};
  qrt::FireParams p;
  p.scale = Track("fireScale");
  p.spacing = Track("fireSpacing");
  p.spread = Track("fireSpread");
  p.spread_x_mul = Track("fireSpreadXMul");
  p.lean = Track("fireLean");
  p.position = {Track("fireX"), Track("fireY"), Track("fireZ")};
  // The fire's 50 × 80 cells go straight into the layout. _boxes is the same buffer the spectrum
  // train used, and Place copies it out again.
  qrt::LayoutFire(_ascii_fire->_cells, p, _boxes);
  Place(_boxes, node, material);
}

void QRTTrain::DrawRastaField() {
  (void)Track("billEnable");
  const bool on = Track("rastaEnable") > 0.5f;
  for (SceneNode* node : _sprite_nodes) Show(*node, on);
  if (!on) return;
  std::vector<glm::mat4> placements[4];
  qrt::StarPlacements(Track("rastaNumStars"), {Track("rastaX"), Track("rastaY"), Track("rastaZ")},
                      Track("rastaYRange"), Track("rastaRotSpeed"), _music->get_beat(), placements);
  // Star list i goes to sprite node i. A list is moved, not copied, because `placements` ends with
  // this call.
  for (size_t i = 0; i < _sprite_nodes.size() && i < 4; ++i) _sprite_nodes[i]->matrices = std::move(placements[i]);
}

void QRTTrain::DrawRecycling() {
  const bool on = Track("recyEnable") > 0.5f;
  Show(*_recycling_node, on);
  if (!on) return;
  const glm::mat4 first = glm::translate(glm::mat4(1.0f), glm::vec3(Track("recyX"), 0.0f, Track("recyZ")));
  // The recycling node's own matrices are the bin instances.
  _recycling_node->matrices = qrt::BinPlacements(Track("recyInstances"), Track("recyDist"), first);
}

void QRTTrain::DrawTrain() {
  SceneNode& body = Node("train-Body");
  const bool on = Track("trainEnabled") > 0.5f;
  Show(body, on);
  if (!on) return;
  const float scale = Track("trainScale");
  glm::mat4 m = glm::translate(glm::mat4(1.0f), {Track("trainX"), Track("trainY"), Track("trainZ")});
  for (int c = 0; c < 3; ++c) m[c] *= scale;
  if (qrt::Finite(m)) body.matrices = {m};
}

void QRTTrain::DrawText() {
  const float x = Track("textX"), scale = Track("textScaleX"), dy = Track("textDistY");
  float y = Track("textY");
  _text_fbo->bind(true);
  _text->SetGlState();
  // FTGL's FaceSize takes a size in points and a resolution, here 72. The size is held to 1..1024.
  _text->GetFont()->FaceSize(static_cast<unsigned>(SaturatingClamp<int>(Track("textSize"), 1, 1024)), 72);
  glColor4f(0.2f, 1.0f, 0.2f, 1.0f);
  // Each shown line is printed textDistY below the one before it, starting at textY.
  for (const auto& [line, shown] : qrt::TypedLines(QRTGreetings(), Track("textStart"), Track("textProg"))) {
    _text->Print(x, y, scale, "%s", shown.c_str());
    y += dy;
  }
  _text_fbo->unbind();
}

void QRTTrain::DrawLaserText() {
  if (Track("textLaserOn") <= 0.5f) return;
  // Without a glow picture the blur has nothing to smear and says so when it renders.
  const FBO* glow = _world.GlowPicture();
  // Without a glow picture the blur gets a null texture.
  _radial_blur->texture = glow && !glow->textures.empty() ? glow->textures.front() : nullptr;
  // The iteration count is held to 0..kMaxLaserTaps.
  _radial_blur->SetIterations(static_cast<float>(SaturatingClamp<int>(Track("textLaserIterations"), 0, kMaxLaserTaps)));
  _radial_blur->params.z = Track("textLaserStepSize");
  _radial_blur->color = glm::vec4(1.0f, 1.0f, 1.0f, Track("textLaserAlpha"));
  _radial_blur->render(_music->get_beat());
}

std::unique_ptr<Scene> CreateQRTTrain() { return std::make_unique<QRTTrain>(); }
