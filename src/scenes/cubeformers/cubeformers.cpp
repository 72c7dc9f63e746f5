/*
 * A scene that shows one sub-scene at a time: a cube formation, a spiral of cubes driven by the
 * music's track values, or the greetings. One camera, one light and a marker sphere are shared
 * across the sub-scenes. Init opens the tracks, loads one model per sub-scene and gives each
 * model's cube node an instance list. Each frame, Draw chooses the sub-scene from the subScene
 * track and sets the light, materials and marker. It then lays out the instances through
 * LayoutSubScene, sizes the camera and skybox by the view scale, and draws. Every layout writes
 * into the shared _instances buffer first, which is then copied onto that sub-scene's node.
 */
#include "scenes/cubeformers/cubeformers.h"

#include <GL/glew.h>

#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/objects3d.h"
#include "scenes/scene_classes.h"
#include "util/music/track_table.h"
#include "util/camera/camera.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/rehearsal.h"
#include "util/saturate.h"
#include "util/texture/texturecube.h"

namespace {

const char* const kCube = "data/models/zendrift/cube_flat/cube_flat.glb";
const char* const kBeveledCube = "data/models/zendrift/beveled_cube/beveled_cube.glb";
const char* const kSphere = "data/models/zendrift/sphere/sphere.glb";
const char* const kSky = "data/effects/skybox/spacescape_purple_nebula_complex/purple_nebula_complex_";
constexpr float kDefaultViewScale = 50.0f;
constexpr float kDegrees = 0.017453292f;
constexpr float kTenDegrees = 0.17453292f;

// In the order Init opens them. The light position and intensity are the scene manager's
// tracks already, whose defaults stay in force.
const std::vector<TrackDefault> kTracks = {
    {"shadows", 1},       {"shadNear", 0.1f},    {"shadFar", 50},       {"Dist", 2},
    {"xDist", 0},         {"yDist", 0},          {"zDist", 0},          {"glowCubes", 0},
    {"cubeType", 0},      {"subScene", 0},       {"ballSize", 3},       {"lightX", 0},
    {"lightY", 0},        {"lightZ", 0},         {"lightIntensity", 1}, {"exposure", 1},
    {"metallic", 0.8f},   {"roughness", 0.2f},   {"angle", 27.1f},      {"radius", 5.2f},
    {"skyR", 1},          {"skyG", 1},           {"skyB", 1},           {"skyA", 1},
    {"greetNum", 0},      {"greetSpacing", 50},  {"explodeCasing", 0},  {"explodeMain", 0},
    {"explodeCX", 0},     {"explodeCY", 0},      {"protrusion", 1},     {"rotOffset", 0},
    {"rotMult", 1}};

// The spiral recolours the light and moves its shadow planes, and the other sub-scenes
// draw with what it left: the light's colour and planes are a history, which a rehearsal
// frame hands back as it found it.
class KeptLight {
 public:
  explicit KeptLight(Light& light)
      : _light(light), _colour(light.colour), _znear(light.shadowNear), _zfar(light.shadowFar) {}
  // Restores the colour and shadow planes, then recomputes the light matrices so that the shadow
  // projection matches the restored planes.
  ~KeptLight() {
    _light.colour = _colour;
    _light.SetNearFar(_znear, _zfar);
    _light.UpdateMatrices();
  }
  KeptLight(const KeptLight&) = delete;
  KeptLight& operator=(const KeptLight&) = delete;

 private:
  Light& _light;
  const glm::vec3 _colour;
  const float _znear, _zfar;
};

}  // namespace

// Adding 0.5 before the saturating cast makes a track at 1.6 select sub-scene 2. Draw rejects
// values outside the valid range.
int CubeFormersSubScene(float track) { return SaturatingCast<int>(track + 0.5f); }

void LayoutSpiral(const SpiralParams& s, double beat, float p, float q, CubeFormation::CubeInstances& out) {
  out.matrices.resize(kSpiralCubes);
  out.emission.resize(kSpiralCubes);
  out.base_colors.clear();
  // The spiral's radius swells with the music value p, by 0.7 per unit.
  const float w = 0.7f * p + s.radius;
  const float spin = static_cast<float>(beat * 0.08901179);
  const float offset = s.rot_offset * kTenDegrees;
  for (int o = 0; o < kSpiralCubes; ++o) {
    const float fo = static_cast<float>(o);
    // Cube o turns about z by angle x o degrees and then moves out to radius w and along z by o x
    // z_step, forming a helix. At angle 27.1, cube 10 sits at 271 degrees.
    glm::mat4 m = glm::rotate(glm::mat4(1.0f), s.angle * fo * kDegrees, glm::vec3(0, 0, 1));
    m = glm::translate(m, glm::vec3(w, 0.0f, fo * s.z_step));
    m = glm::rotate(m, 1.2863076f * fo + spin, glm::vec3(0.3f, 0.2f, 0.7f));
    // sin(2495 o) is evaluated in double, giving each cube a fixed value in [-1, 1] that differs
    // from its neighbours'.
    const float wobble = static_cast<float>(std::sin(2495.0 * o));
    const glm::vec3 axis(std::sin(0.7f * fo), std::cos(0.1f * fo), std::sin(0.2f * fo));
    // rot_mult scales the wobble plus p, counted in ten-degree units. rot_offset adds a further
    // rotation for every cube alike.
    m = glm::rotate(m, (wobble + p) * kTenDegrees * s.rot_mult + offset, axis);
    out.matrices[static_cast<size_t>(o)] = m;
    // A step of 1 makes every fifteenth cube glow at brightness q, with the glowing set moving one
    // index per beat.
    const bool glows = CubeFormation::GlowsInBeat(o, beat, 1);
    out.emission[static_cast<size_t>(o)] = glm::vec3(glows ? q : 0.0f);
  }
}

float CubeFormersViewScale(int sub_scene, float greet_spacing) {
  // Only the greetings sub-scene takes its view scale from greetSpacing. A zero, negative or
  // non-finite spacing falls back to 50.
  if (sub_scene != 2) return kDefaultViewScale;
  return (greet_spacing > 0.0f && std::isfinite(greet_spacing)) ? greet_spacing : kDefaultViewScale;
}

ShadowPlanes CubeFormersShadowPlanes(float znear, float zfar) {
  ShadowPlanes planes{znear, zfar};
  // Example: znear 0 becomes 0.05, and zfar 0.03 then becomes max(100, 0.1) = 100.
  if (!(planes.znear > 0.0f) || !std::isfinite(planes.znear)) planes.znear = 0.05f;
  if (!(planes.zfar > planes.znear) || !std::isfinite(planes.zfar)) {
    planes.zfar = std::max(100.0f, 2.0f * planes.znear);
  }
  return planes;
}

// A function-local static, built on the first call; the returned reference stays valid for the
// rest of the run.
const std::vector<std::string>& CubeFormersGreetings() {
  static const std::vector<std::string> names = {
      "KORVANE", "ULVMARK", "TOMBEL",  "VELMORA", "ASHVELD", "DRENMOOR", "QUILLON", "BRAMSKE",
      "OXHOLT",  "FENWARD", "MIREVAL", "TARNQUIST", "SOLVANE", "HALDRUM", "VESKAR", "RUNEVIK"};
  return names;
}

CubeFormers::CubeFormers() : _greetz(CubeFormersGreetings(), kCubeFormersGreetzLimit) {}

CubeFormers::~CubeFormers() {
  _light.reset();
  _sphere.reset();
  _objects.clear();
}

std::shared_ptr<Objects3D> CubeFormers::CreateSphere() { return std::make_shared<Objects3D>(kSphere); }

std::unique_ptr<Objects3D> CubeFormers::CreateCube() { return std::make_unique<Objects3D>(kCube); }

// Instances belong on the first child of node 0. A model without one stops the run, naming the
// sub-scene.
SceneNode& CubeFormers::CubeNode(int sub_scene) const {
  Objects3D& object = SubScene(sub_scene);
  const SceneNode& master = *object.GetNodeByIndex(0);
  if (master.children.empty()) OX_EXITF("The cube model of sub-scene {} has no node under its master", sub_scene);
  return *object.GetNodeByIndex(master.children.front());
}

void CubeFormers::Init() {
  OpenTrackTable(*_music, "", kTracks);

  _sphere = CreateSphere();
  _objects.push_back(CreateCube());
  _objects.push_back(std::make_unique<Objects3D>(kBeveledCube));
  // The plain cube is loaded twice, so the formation and the greetings each get their own node and
  // material for their instance lists.
  _objects.push_back(CreateCube());

  auto camera = std::make_shared<Camera>();
  camera->LookAt(glm::vec3(5, 5, -5), glm::vec3(0), glm::vec3(0, 1, 0));
  camera->SetNearFar(0.05f, 500.0f);

  _light = std::make_shared<Light>();
  _light->SetName("Main light");
  _light->SetPosition(glm::vec3(0.0f));
  _light->UpdateMatrices();
  _light->colour = glm::vec3(1.0f, 1.0f, 0.8f);
  _light->SetNearFar(0.05f, 100.0f);

  for (int i = 0; i < kCubeFormersSubScenes; ++i) {
    Objects3D& object = SubScene(i);
    SceneNode& cubes = CubeNode(i);
    Material& material = *object.GetMaterial("Material");
    // The instances go on the node that draws the cube: the master node's own extra
    // matrices would not be instances. The master's first matrix then places the whole
    // set: the formation at half size, the greetings block turned to face the camera.
    const size_t count = i == 0 ? CubeFormation::kFormationCubes : (i == 1 ? kSpiralCubes : 0);
    // The formation and the spiral have fixed counts. The greetings list starts empty, because its
    // size follows the tracks and Greetings::Layout resizes it.
    cubes.matrices.assign(count, glm::mat4(1.0f));
    material.instance_emission_colors.assign(count, glm::vec3(0.0f));
    material.instance_base_colors.clear();
    SceneNode& master = *object.GetNodeByIndex(0);
    if (i == 0) master.SetMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)));
    if (i == 2) master.SetMatrix(glm::rotate(glm::mat4(1.0f), glm::pi<float>(), glm::vec3(0, 1, 0)));

    object.scene.cameras.push_back(camera);
    object.scene.lights.push_back(_light);
    object.settings.glow = true;
    object.settings.shadows = true;
    for (const auto& light : object.scene.lights) {
      light->castShadows = true;
      light->CreateShadowTextures();
    }
    object.settings.lights_enabled = true;
    object.settings.light_markers = true;
    object.settings.light_marker_size = 3.0f;
    object.settings.marker_object = _sphere;
  }

  auto sky = std::make_shared<TextureCube>(kSky, "png", true, false);
  _skybox.init(glm::vec3(0.0f), 50.0f, sky);
}

// Each sub-scene draws its own cubes, and the shadow pass its own depth programs: the
// rasteriser builds draw code for every pairing of the two.
std::vector<std::string> CubeFormers::SwitchTracks() const { return {"subScene", "shadows"}; }

void CubeFormers::Reshape(int width, int height) {
  Reshape2D(width, height);
  // Every sub-scene's model is reshaped, not just the current one, so switching sub-scenes needs
  // no reshape.
  for (auto& object : _objects) object->Reshape(width, height, _aspect);
}

void CubeFormers::LayoutSubScene(int s, double beat, float p, float q, bool& draw) {
  const Music& m = *_music;
  auto v = [&m](const char* name) { return m.get_sync_value(name); };
  Objects3D& object = SubScene(s);
  SceneNode& node = CubeNode(s);
  Material& material = *object.GetMaterial("Material");
  // Only the greetings can clear draw, when no greeting falls inside the list.
  draw = true;
  if (s == 0) {
    CubeFormation::FormationParams f;
    f.spacing = v("Dist");
    f.half_gap = glm::vec3(v("xDist"), v("yDist"), v("zDist"));
    f.explode_casing = v("explodeCasing");
    f.explode_main = v("explodeMain");
    f.glow = v("glowCubes");
    CubeFormation::LayoutFormation(f, beat, q, _instances);
  } else if (s == 1) {
    SpiralParams sp;
    sp.angle = v("angle");
    sp.radius = v("radius");
    sp.z_step = v("zDist");
    sp.rot_offset = v("rotOffset");
    sp.rot_mult = v("rotMult");
    LayoutSpiral(sp, beat, p, q, _instances);
    // The colour and shadow planes set here stay on the shared light after the spiral's frames.
    // Outside rehearsal, the next sub-scene inherits them.
    _light->colour = glm::vec3(1.0f, 0.8f, 0.4f);
    const ShadowPlanes planes = CubeFormersShadowPlanes(v("shadNear"), v("shadFar"));
    _light->SetNearFar(planes.znear, planes.zfar);
  } else {
    const CubeFormation::GreetingsParams g = CubeFormation::ReadGreetingsParams(m, kCubeFormersGreetingsTracks);
    draw = _greetz.Layout(g, false, _instances).count > 0;
  }
  // Copies the buffer onto this sub-scene's node and material, so lists and matrices match in
  // number.
  CubeFormation::ApplyInstances(_instances, node, material);
}

void CubeFormers::Draw() {
  std::optional<KeptLight> kept_light;
  // In rehearsal, the optional's destructor puts the light's colour and planes back when Draw
  // returns.
  if (InRehearsal()) kept_light.emplace(*_light);
  const double beat = _music->get_beat();
  // The first two values are used: p drives the spiral radius, the wobble and the marker, and q
  // drives the glow of the formation and the spiral.
  const std::vector<float> values = _music->get_track_values(1, beat);
  if (values.size() < 2) OX_EXIT("Missing audio information for playing CubeFormers scene");
  const float p = values[0], q = values[1];
  const int s = CubeFormersSubScene(_music->get_sync_value("subScene"));
  if (s < 0 || s >= kCubeFormersSubScenes) OX_EXITF("Invalid subScene {}", s);

  const Music& m = *_music;
  auto v = [&m](const char* name) { return m.get_sync_value(name); };
  // skyA scales all three channels, so a value of 0 blacks out both the skybox and the image-based
  // light.
  const glm::vec3 sky = glm::vec3(v("skyR"), v("skyG"), v("skyB")) * v("skyA");
  _light->SetPosition(glm::vec3(v("lightX"), v("lightY"), v("lightZ")));
  _light->intensity = v("lightIntensity");

  Objects3D& object = SubScene(s);
  Material& material = *object.GetMaterial("Material");
  material.metallic_factor = v("metallic");
  material.roughness_factor = v("roughness");

  // The marker swells and darkens as the keys rise. Its scale sits on the sphere's own
  // node, so that the renderer's move to the light is not scaled with it.
  SceneNode& sphere_master = *_sphere->GetNodeByIndex(0);
  // Resetting the master each frame keeps all scaling on the child node set below.
  sphere_master.SetMatrix(glm::mat4(1.0f));
  Material& sphere_material = *_sphere->GetNodeMaterial(sphere_master);
  sphere_material.metallic_factor = 1.0f;
  sphere_material.roughness_factor = 0.0f;
  // At p = 0 the marker emits fully, and at p = 1 it falls to 0.4.
  sphere_material.emissive_factor = glm::vec3(1.0f - 0.6f * p);
  if (!sphere_master.children.empty()) {
    _sphere->GetNodeByIndex(sphere_master.children.front())
        ->SetMatrix(glm::scale(glm::mat4(1.0f), glm::vec3((1.0f + 0.05f * p) * v("ballSize"))));
  }

  const std::shared_ptr<Camera>& camera = object.GetCamera();
  bool draw = true;
  // Lays out the chosen sub-scene's instances, using the music values and the beat read above.
  LayoutSubScene(s, beat, p, q, draw);

  const float view_scale = CubeFormersViewScale(s, v("greetSpacing"));
  // At the default scale of 50, the planes run from 0.05 to 500. Greetings spread far apart push
  // both planes out together.
  camera->SetNearFar(0.001f * view_scale, 10.0f * view_scale);
  camera->Update(_keyboard, _frame_info, view_scale, _music);

  _skybox.colour = sky;
  _skybox.position = glm::vec3(0.0f);
  // The skybox scales with the view, to 500 at the default, so it keeps surrounding the scene.
  _skybox.scale = 10.0f * view_scale;
  _skybox.setCamera(camera, _width, _height, _aspect);
  _skybox.render(beat);

  object.settings.look.ibl_color = glm::vec4(sky, 1.0f);
  // Shadow textures are created only while the shadows track is above 0.5. Turning shadows off
  // only stops the light casting.
  object.settings.shadows = v("shadows") > 0.5f;
  for (const auto& light : object.scene.lights) {
    light->castShadows = object.settings.shadows;
    if (object.settings.shadows) light->CreateShadowTextures();
  }
  object.settings.look.exposure = v("exposure");
  if (draw) object.DrawSceneGraph();
}

std::unique_ptr<Scene> CreateCubeFormers() { return std::make_unique<CubeFormers>(); }
