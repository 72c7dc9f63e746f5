/*
 * Builds and animates a 3D scene: glowing spheres over a translucent floor, a blue ship, a fleet
 * of red ships firing projectiles, a cube formation, cube-built greetings and a glowing core. Init
 * opens the tracks and then adds every node and material, which the Draw steps later look up by
 * name. Each Draw step reads sync tracks and rewrites node matrices, visibility and material
 * factors. Draw then renders the graph once, or twice when the upside-down track is on with one
 * pass mirrored through the root node's matrix, and afterwards restores that matrix and the child
 * order.
 */
#include "scenes/glowblobs/glowblobs.h"

#include <fmt/format.h>

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scenes/glowblobs/ships.h"
#include "scenes/scene_classes.h"
#include "util/camera/camera.h"
#include "util/light/light.h"
#include "util/music/music.h"
#include "util/music/track_table.h"
#include "util/log.h"
#include "util/saturate.h"

namespace {

const char* const kShipModel = "data/models/sketchfab/roswell_ufo_craft_-_low_poly_-_pbr/scene.gltf";
const char* const kCubeModel = "data/models/zendrift/cube_flat/cube_flat.glb";
// Base colour and glow tint of the three sphere instances, in instance order; the first entry also
// seeds the shared sphere material.
const glm::vec4 kSphereColours[3] = {
    {0.2f, 0.6f, 1.0f, 0.2f}, {0.2f, 1.0f, 0.2f, 0.2f}, {0.6f, 1.0f, 0.2f, 0.2f}};
// Subdivisions of the projectiles' icosahedra (1280 triangles each). At the volley peak
// some 190 of them are in flight, each drawn in the glow and main passes, twice with the
// reflection: what that costs is measured by the benchmark's volley stretches.
constexpr int32_t kProjectileDetail = 3;
// The size every per-frame step of this scene hands the camera and the light: the floor
// would make the bounding box thousands of units across.
constexpr float kSceneSize = 50.0f;

// A blended, double-sided material whose emission equals its RGB, so the object glows in its own
// colour; its transparency comes only from the base colour's alpha.
std::shared_ptr<Material> GlowingMaterial(const std::string& name, const glm::vec4& colour) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->base_color_factor = colour;
  m->emissive_factor = glm::vec3(colour);
  m->double_sided = true;
  m->alpha_mode = AlphaModeBlend;
  return m;
}

// Visibility and enabled are always set together; every on/off switch in this file goes through
// here.
void SetShown(SceneNode& node, bool shown) {
  node.visible = shown;
  node.enabled = shown;
}

// The cube model once more, its root, cube node and material given the effect's names.
void LoadCubes(Objects3D& scene, const char* root, const char* cube, const char* material) {
  // The nodes and material are renamed right after each load, before another copy arrives under
  // the same names, so the copies stay apart by name.
  scene.Load(kCubeModel, true);
  scene.GetNode("cube_flat")->name = root;
  scene.GetNode("cube_flat-Cube")->name = cube;
  scene.GetMaterial("Material")->name = material;
}

}  // namespace

// The track is truncated toward zero by the saturating cast. So 0.7 gives 0 (alpha-weighted
// additive), 1.9 gives 1 (ordinary alpha blending), and 2, -1 or anything else gives pure
// additive.
BlendPair SphereBlendFunc(float blend_mode_track) {
  switch (SaturatingCast<int>(blend_mode_track)) {
    case 0:
      return {GL_SRC_ALPHA, GL_ONE};
    case 1:
      return {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    default:
      return {GL_ONE, GL_ONE};
  }
}

std::array<glm::vec3, 3> SphereEmissions(const std::vector<float>& key_values) {
  std::array<glm::vec3, 3> out{};
  // Fewer than three key values cannot colour the three spheres, so the shortage is reported
  // through OX_EXITF instead of reading past the end.
  if (key_values.size() < out.size()) {
    OX_EXITF("Missing audio information for playing GlowBlobs scene: the spheres glow with the first {} keys of "
             "note track 0, which has {}",
             out.size(), key_values.size());
  }
  // Each sphere glows in its colour scaled by its key value; a key of 0.5 on the first sphere
  // gives (0.1, 0.3, 0.5).
  for (size_t i = 0; i < out.size(); ++i) out[i] = glm::vec3(kSphereColours[i]) * key_values[i];
  return out;
}

// Above 0.5 the scene is drawn in two passes, one of them the reflection; at or below 0.5 it is
// drawn in a single pass. Draw applies each pass's flags in turn before drawing.
std::vector<ScenePass> ScenePasses(float upside_down_track) {
  if (upside_down_track > 0.5f) {
    // The spheres are shown in both passes, also after a frame that drew without the
    // reflection and hid them.
    return {{true, false, true, true}, {false, true, true, false}};
  }
  return {{false, false, false, true}};
}

// The greeting words that the greetings layout turns into cubes; InitGreetz hands them over
// together with a limit.
GlowBlobs::GlowBlobs()
    : _greetz{"KVASIR",   "LOOPWERK", "BITFJORD", "HALCYON",  "MOSSGLOW", "VOXMILL",  "SINEFELD",
              "RASTRO",   "TAPEDECK", "QUADRA 9", "ORBSNAIL", "FABRIK 7", "SUBSPACE", "ZEPHYRA"} {}

GlowBlobs::~GlowBlobs() = default;

std::unique_ptr<Scene> CreateGlowBlobs() { return std::make_unique<GlowBlobs>(); }

// The sphere's blend, the fleet of reds, the cube, the greetings, the core and the
// mirrored pass: each draws with programs and state of its own.
std::vector<std::string> GlowBlobs::SwitchTracks() const {
  return {"gblbBlendMode", "gblbRedsEnabled", "cubeEnabled", "grtzEnabled", "coreEnabled", "gblbUpsideDown"};
}

void GlowBlobs::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

void GlowBlobs::OpenTracks() {
  // Every track here is opened with its default before any Draw step reads it.
  static const std::vector<TrackDefault> tracks = {
      {"gblbX", 0},           {"gblbY", 0},          {"gblbZ", 0},
      {"gblbScale", 1},       {"gblbUnlit", 0},      {"gblbMetallic", 0},
      {"gblbRoughness", 0},   {"gblbBlendMode", 0},  {"gblbFloorAlpha", 0.5f},
      {"gblbProjSpeed", 35},  {"gblbProjCutoff", 32}, {"gblbProjOffset", 4.5f},
      {"gblbProjTwins", 1},   {"gblbProjTwinScale", 1}, {"gblbRedsEnabled", 1},
      {"gblbUpsideDown", 1},  {"gblbRedEngines", 1}, {"gblbBlueEngine", 1},
      {"gblbRedLights", 1},   {"gblbBlueLights", 1}, {"gblbBlueBob", 1},
      {"gblbRedBob", 1},      {"gblbSkyBoxStrength", 1},
      {"bluex", 0},           {"bluey", 8},          {"bluez", 0},
      {"blueangleX", 0},      {"blueangleY", 0},     {"blueangleZ", 0}};
  OpenTrackTable(*_music, "", tracks);
  // Starting positions of the red ships, one per index. The loop opens x, y and z position tracks
  // and X, Y and Z angle tracks for each ship; for example red1y defaults to 9.1.
  const glm::vec3 red_positions[kRedShips] = {{15, 7, 0}, {15, 9.1f, 14}, {22, 8.4f, -12.6f}};
  for (int i = 0; i < kRedShips; ++i) {
    const char* axes[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) _music->open_sync_track(fmt::format("red{}{}", i, axes[a]), red_positions[i][a], true);
    for (const char* axis : {"X", "Y", "Z"}) _music->open_sync_track(fmt::format("red{}angle{}", i, axis), 0.0f, true);
  }
}

void GlowBlobs::InitFloor() {
  // Starts from DefaultBlue and overrides its colour, emission and blending; the alpha of 0.5 is
  // replaced every frame by gblbFloorAlpha.
  auto floor = std::make_shared<Material>(DefaultBlue);
  floor->name = "FloorMaterial";
  floor->base_color_factor = glm::vec4(0.1f, 0.2f, 0.3f, 0.5f);
  floor->emissive_factor = glm::vec3(0.0f);
  floor->alpha_mode = AlphaModeBlend;
  const std::shared_ptr<Primitive> plane = CreatePlane(15000.0f, 15000.0f, 1.0f);
  _scene.SetMaterial(plane, floor);
  // The floor hangs from the root node, so the mirrored pass flips it along with everything else.
  _scene.AddMeshNode(_scene.AddMesh(plane), _scene.GetNode(""))->name = "FloorNode";
}

void GlowBlobs::InitSphere() {
  std::shared_ptr<Material> sphere = GlowingMaterial("SphereMaterial", kSphereColours[0]);
  const std::shared_ptr<Primitive> ico = CreateIcosahedron(2.0f, 3);
  ico->name = "Sphere";
  _scene.SetMaterial(ico, sphere);
  // DrawSphere gives this node three matrices every frame, one per entry of kSphereColours.
  _scene.AddMeshNode(_scene.AddMesh(ico), _scene.GetNode(""))->name = "SphereNode";
}

void GlowBlobs::InitShips() {
  // The ship model is loaded twice. Each copy's root, named scene, is renamed right after its
  // load, so the next load's root is the one found by that name.
  for (const char* name : {"RoswellNode", "EvilNode"}) {
    _scene.Load(kShipModel, true);
    _scene.GetNode("scene")->name = name;
  }
  for (const char* name : {"RoswellNode", "EvilNode"}) {
    // The first child of each ship root is scaled fivefold in its first matrix. The parts added
    // below hang from the root itself, so they are not scaled with the model, and a model without
    // children ends the program.
    const std::shared_ptr<SceneNode> ship = _scene.GetNode(name);
    if (ship->children.empty()) OX_EXITF("The ship model {} has no node to scale", kShipModel);
    SceneNode& model = *_scene.GetNodeByIndex(ship->children.front());
    model.matrices.at(0) = glm::scale(model.matrices.at(0), glm::vec3(5.0f));
  }
  AddShipParts(_scene, "RoswellNode", "Roswell", _blue_color);
  AddShipParts(_scene, "EvilNode", "Evil", _red_color);
}

void GlowBlobs::AddShipParts(Objects3D& scene, const std::string& ship_node, const std::string& prefix,
                             const glm::vec4& colour) {
  // The light spheres and the engine plane hang from the ship and move with its matrix. The
  // projectile node hangs from the scene root, so the ship's matrix does not move it. The Draw
  // steps find all three again only by these prefixed names.
  const std::shared_ptr<SceneNode> ship = scene.GetNode(ship_node);

  const std::shared_ptr<Primitive> light = CreateIcosahedron(1.0f, 3);
  light->name = fmt::format("{}Sphere", prefix);
  scene.SetMaterial(light, GlowingMaterial(fmt::format("{}SphereMaterial", prefix), colour));
  std::shared_ptr<SceneNode>& lights = scene.AddMeshNode(scene.AddMesh(light), ship);
  lights->name = fmt::format("{}SphereNode", prefix);
  // One matrix per light, so a single mesh draws every light of the ship as instances.
  lights->matrices = ShipLightMatrices();

  const std::shared_ptr<Primitive> shot = CreateIcosahedron(0.2f, kProjectileDetail);
  shot->name = fmt::format("{}Projectile", prefix);
  scene.SetMaterial(shot, GlowingMaterial(fmt::format("{}ProjectileMaterial", prefix), colour));
  scene.AddMeshNode(scene.AddMesh(shot), scene.GetNode(""))->name = fmt::format("{}ProjectileNode", prefix);

  auto engine_material = std::make_shared<Material>();
  engine_material->name = fmt::format("{}EngineMaterial", prefix);
  // An alpha of 0.2 is only the starting value: DrawEngine replaces the colour of a burning engine
  // and sets its alpha to 0 when the engine is off.
  engine_material->base_color_factor = glm::vec4(1.0f, 1.0f, 1.0f, 0.2f);
  engine_material->emissive_factor = glm::vec3(1.0f);
  engine_material->double_sided = true;
  engine_material->alpha_mode = AlphaModeBlend;
  const std::shared_ptr<Primitive> engine = CreatePlane(6.0f, 4.0f, 1.0f);
  engine->name = fmt::format("{}Engine", prefix);
  scene.SetMaterial(engine, engine_material);
  std::shared_ptr<SceneNode>& engine_node = scene.AddMeshNode(scene.AddMesh(engine), ship);
  engine_node->name = fmt::format("{}EngineNode", prefix);
  engine_node->SetMatrix(ShipEngineMatrix());
}

// The schedule is computed once, in Init; DrawProjectiles only places it by beat.
void GlowBlobs::ScheduleProjectiles() { _projectiles = ProjectileSchedule(); }

void GlowBlobs::InitCubes() {
  LoadCubes(_scene, "CubeFormersRoot", "CubeFormersCube", "CubeFormersMaterial");
  static const std::vector<TrackDefault> tracks = {
      {"cubeEnabled", 0},   {"cubeDist", 0},          {"cubexDist", 0},       {"cubeyDist", 0},
      {"cubezDist", 0},     {"cubeGlowCubes", 0},     {"cubeExplodeCasing", 0}, {"cubeExplodeMain", 0},
      {"cubeMetallic", 1},  {"cubeRoughness", 0.1f}};
  OpenTrackTable(*_music, "", tracks);
  // A first layout at beat 0 with default parameters gives the cube node its instances before any
  // Draw, even while the formation is disabled.
  CubeFormation::LayoutFormation(CubeFormation::FormationParams{}, 0.0, 0.0f, _cube_instances);
  CubeFormation::ApplyInstances(_cube_instances, *_scene.GetNode("CubeFormersCube"),
                                *_scene.GetMaterial("CubeFormersMaterial"));
  _scene.GetNode("CubeFormersRoot")->SetMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)));
}

void GlowBlobs::InitGreetz() {
  LoadCubes(_scene, "GreetzRoot", "GreetzCube", "GreetzMaterial");
  // Blending is switched on for the greetings copy only; the formation's copy keeps the model's
  // own alpha mode.
  _scene.GetMaterial("GreetzMaterial")->alpha_mode = AlphaModeBlend;
  static const std::vector<TrackDefault> tracks = {
      {"grtzEnabled", 0},      {"grtzDist", 1},          {"grtzzDist", 1},        {"grtzGreetNum", 0},
      {"grtzProtrusion", 1},   {"grtzGreetSpacing", 1},  {"grtzMetallic", 1},     {"grtzRoughness", 1},
      {"grtzExplodeCX", 0.5f}, {"grtzExplodeCY", 0.5f},  {"grtzExplodeCasing", 0}, {"grtzExplodeMain", 0},
      {"grtzGlowCubes", 0}};
  OpenTrackTable(*_music, "", tracks);
  _greetings = std::make_unique<CubeFormation::Greetings>(_greetz, kGlowBlobsGreetzLimit);
  _max_greet_width = _greetings->MaxWidth();
  _max_greet_height = _greetings->MaxHeight();
  LogVerbose("Max greet width {} and height {}", _max_greet_width, _max_greet_height);
  // Nothing laid out until the greetings are first shown.
  SceneNode& cube = *_scene.GetNode("GreetzCube");
  cube.matrices.clear();
  SetShown(cube, false);
}

void GlowBlobs::InitCore() {
  _music->open_sync_track("coreEnabled", 0.0f, true);
  _music->open_sync_track("coreScale", 1.0f, true);
  std::shared_ptr<Material> core = GlowingMaterial("CoreMaterial", glm::vec4(1.0f, 1.0f, 1.0f, 0.5f));
  // Four subdivisions, one more than the spheres, ship lights and projectiles.
  const std::shared_ptr<Primitive> ico = CreateIcosahedron(2.0f, 4);
  ico->name = "Core";
  _scene.SetMaterial(ico, core);
  _scene.AddMeshNode(_scene.AddMesh(ico), _scene.GetNode(""))->name = "CoreNode";
}

// Tracks are opened before the parts that read their defaults, and every mesh node exists before
// the bounding box below sizes the sky box.
void GlowBlobs::Init() {
  OpenTracks();
  InitFloor();
  InitSphere();
  InitShips();
  ScheduleProjectiles();
  InitCubes();
  InitGreetz();
  InitCore();
  _scene.AddCamera();
  _scene.AddLight();
  glm::vec3 min(0.0f), max(0.0f);
  // The sky box encloses everything: its size is five times the diagonal of the root's bounding
  // box.
  _scene.GetBoundingBox("", min, max);
  _scene.SetSkyBox(glm::vec3(0.0f), 5.0f * glm::length(max - min));
  _scene.settings.lights_enabled = true;
  _scene.PrintStats(false, 0, 0);
}

float GlowBlobs::GetShipAngle(const std::string& axis) const {
  return ShipAngleRadians(_music->get_sync_value("blueangle" + axis));
}

void GlowBlobs::DrawSphere() {
  SceneNode& node = *_scene.GetNode("SphereNode");
  // Three sphere instances, one per entry of kSphereColours: one at the origin and two offset in x
  // and z.
  node.matrices = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, 0.0f, 7.5f)),
                   glm::translate(glm::mat4(1.0f), glm::vec3(-7.5f, 0.0f, 3.0f))};
  // Adds twice each matrix's second column to its translation, lifting each sphere two units along
  // its up axis. The matrices are rebuilt just above, so the lift never adds up across frames.
  for (glm::mat4& m : node.matrices) m[3] += 2.0f * m[1];

  Material& material = *_scene.GetMaterial("SphereMaterial");
  material.unlit = _music->get_sync_value("gblbUnlit") > 0.5f;
  material.metallic_factor = _music->get_sync_value("gblbMetallic");
  material.roughness_factor = _music->get_sync_value("gblbRoughness");
  const BlendPair blend = SphereBlendFunc(_music->get_sync_value("gblbBlendMode"));
  material.blend_src = blend.src;
  material.blend_dst = blend.dst;
  // Per-instance colours and emissions are reassigned every frame, in the same order as the
  // matrices.
  material.instance_base_colors.assign(std::begin(kSphereColours), std::end(kSphereColours));
  const std::array<glm::vec3, 3> glow = SphereEmissions(_music->get_track_values(0, _music->get_beat()));
  material.instance_emission_colors.assign(glow.begin(), glow.end());
}

void GlowBlobs::DrawShips() {
  // Every ship matrix is built fresh from its tracks, the beat and its bob track; nothing is kept
  // from the previous frame.
  const double beat = _music->get_beat();
  ShipTracks blue;
  blue.position = _music->get_sync_vec3("blue", "x", "y", "z");
  blue.angles = glm::vec3(GetShipAngle("X"), GetShipAngle("Y"), GetShipAngle("Z"));
  _scene.GetNode("RoswellNode")->SetMatrix(BlueShipMatrix(blue, beat, _music->get_sync_value("gblbBlueBob")));

  SceneNode& reds = *_scene.GetNode("EvilNode");
  // Exactly kRedShips instances; the loop overwrites every slot.
  reds.matrices.resize(kRedShips);
  const float red_bob = _music->get_sync_value("gblbRedBob");
  for (int i = 0; i < kRedShips; ++i) {
    ShipTracks red;
    red.position = _music->get_sync_vec3(fmt::format("red{}", i), "x", "y", "z");
    for (int a = 0; a < 3; ++a)
      red.angles[a] = ShipAngleRadians(_music->get_sync_value(fmt::format("red{}angle{}", i, "XYZ"[a])));
    reds.matrices[static_cast<size_t>(i)] = RedShipMatrix(i, red, beat, red_bob);
  }

  // The blue ship's light spheres glow in the blue colour only while BlueLightsOn accepts the
  // track; otherwise their emission is zero.
  _scene.GetMaterial("RoswellSphereMaterial")->emissive_factor =
      BlueLightsOn(_music->get_sync_value("gblbBlueLights")) ? glm::vec3(_blue_color) : glm::vec3(0.0f);

  DrawEngine(_red_engine_fire, beat, _music->get_sync_value("gblbRedEngines"), "Evil", _red_color);
  // The blue fire is updated three beats ahead of the red, which offsets the two flames'
  // animation.
  DrawEngine(_blue_engine_fire, beat + 3.0, _music->get_sync_value("gblbBlueEngine"), "Roswell", _blue_color);
}

void GlowBlobs::DrawEngine(Effects::Fire& fire, double beat, float engine_track, const std::string& prefix,
                           const glm::vec4& colour) {
  Material& material = *_scene.GetMaterial(fmt::format("{}EngineMaterial", prefix));
  const EngineLook look = EngineLookFor(engine_track, colour);
  // Only a burning engine advances its fire and shows its texture. An idle engine drops both
  // textures and becomes fully transparent, though its emission factor is still set from the look.
  if (look.burning) {
    fire.update(beat);
    material.base_color_texture = fire.current_texture();
    material.emissive_texture = fire.current_texture();
    material.base_color_factor = look.base_colour;
  } else {
    material.base_color_texture.reset();
    material.emissive_texture.reset();
    material.base_color_factor.a = 0.0f;
  }
  material.emissive_factor = look.emissive;
}

void GlowBlobs::DrawProjectiles() {
  const ProjectileParams p = ProjectileParamsFromTracks(
      _music->get_sync_value("gblbProjSpeed"), _music->get_sync_value("gblbProjCutoff"),
      _music->get_sync_value("gblbProjOffset"), _music->get_sync_value("gblbProjTwins"),
      _music->get_sync_value("gblbProjTwinScale"));
  // This reads the red ships' matrices as DrawShips left them this frame, so DrawShips must run
  // first; the blue ship is its first matrix, fetched through CheckedAt. The result overwrites the
  // matrices of both projectile nodes.
  PlaceProjectiles(_projectiles, _music->get_beat(), _scene.GetNode("EvilNode")->matrices,
                   CheckedAt(_scene.GetNode("RoswellNode")->matrices, 0), p,
                   _scene.GetNode("EvilProjectileNode")->matrices,
                   _scene.GetNode("RoswellProjectileNode")->matrices);
}

void GlowBlobs::DrawCubes() {
  SceneNode& cube = *_scene.GetNode("CubeFormersCube");
  // Disabling hides the node and returns before any other track is read, so the formation keeps
  // its last layout.
  const bool on = _music->get_sync_value("cubeEnabled") > 0.5f;
  SetShown(cube, on);
  if (!on) return;
  const double beat = _music->get_beat();
  // The glowing cubes follow the second key of the acid line.
  const std::vector<float> values = _music->get_track_values(0, beat);
  if (values.size() < 2) OX_EXIT("Missing audio information for playing CubeFormers scene");
  const float q = values[1];
  auto v = [this](const char* name) { return _music->get_sync_value(name); };
  CubeFormation::FormationParams p;
  p.spacing = v("cubeDist");
  p.half_gap = glm::vec3(v("cubexDist"), v("cubeyDist"), v("cubezDist"));
  p.glow = v("cubeGlowCubes");
  p.explode_casing = v("cubeExplodeCasing");
  p.explode_main = v("cubeExplodeMain");
  Material& material = *_scene.GetMaterial("CubeFormersMaterial");
  material.metallic_factor = v("cubeMetallic");
  material.roughness_factor = v("cubeRoughness");
  // The layout rewrites the instance list kept across frames, and ApplyInstances then hands it to
  // the node and its material.
  CubeFormation::LayoutFormation(p, beat, q, _cube_instances);
  CubeFormation::ApplyInstances(_cube_instances, cube, material);
}

void GlowBlobs::DrawGreetz() {
  SceneNode& cube = *_scene.GetNode("GreetzCube");
  const bool on = _music->get_sync_value("grtzEnabled") > 0.5f;
  SetShown(cube, on);
  if (!on) return;
  const CubeFormation::GreetingsParams p = CubeFormation::ReadGreetingsParams(*_music, kGlowBlobsGreetingsTracks);
  Material& material = *_scene.GetMaterial("GreetzMaterial");
  material.metallic_factor = _music->get_sync_value("grtzMetallic");
  material.roughness_factor = _music->get_sync_value("grtzRoughness");
  const CubeFormation::GreetingsPlan plan = _greetings->Layout(p, true, _greetz_instances);
  CubeFormation::ApplyInstances(_greetz_instances, cube, material);
  // When the layout places no greeting, the node is hidden again after applying, so an empty
  // greeting is never drawn.
  if (plan.count == 0) SetShown(cube, false);
}

void GlowBlobs::DrawCore() {
  SceneNode& core = *_scene.GetNode("CoreNode");
  const bool on = _music->get_sync_value("coreEnabled") > 0.5f;
  SetShown(core, on);
  // The scale comes straight from coreScale; while the core is off, its matrix keeps its last
  // value.
  if (on) core.SetMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(_music->get_sync_value("coreScale"))));
}

void GlowBlobs::Draw() {
  _scene.GetCamera()->Update(_keyboard, _frame_info, kSceneSize, _music);
  _scene.scene.lights.at(0)->UpdateFromSync(kSceneSize, _music);
  _scene.UpdateSyncParameters(kSceneSize, _music);

  DrawSphere();
  // Only the floor's alpha follows a track; its colour stays as InitFloor set it.
  _scene.GetMaterial("FloorMaterial")->base_color_factor.a = _music->get_sync_value("gblbFloorAlpha");
  DrawShips();
  DrawProjectiles();
  DrawCubes();
  DrawGreetz();
  DrawCore();

  // These references are taken once; the passes below only change their matrices and visibility.
  SceneNode& master = *_scene.GetNode("");
  SceneNode& floor = *_scene.GetNode("FloorNode");
  SceneNode& spheres = *_scene.GetNode("SphereNode");

  // Shadows and glow are switched on, and CreateShadowTextures is called for each light, on every
  // frame.
  _scene.settings.shadows = true;
  _scene.settings.glow = true;
  for (const std::shared_ptr<Light>& light : _scene.scene.lights) {
    light->castShadows = true;
    light->CreateShadowTextures();
  }
  const float sky = _music->get_sync_value("gblbSkyBoxStrength");
  _scene.settings.skybox_colour = glm::vec3(sky);
  // The red ships are hidden as a whole through their root, but their projectiles hang from the
  // scene root and are not hidden by this switch.
  SetShown(*_scene.GetNode("EvilNode"), _music->get_sync_value("gblbRedsEnabled") > 0.5f);

  for (const ScenePass& pass : ScenePasses(_music->get_sync_value("gblbUpsideDown"))) {
    glm::mat4 m(1.0f);
    // A mirrored pass negates the root matrix's second column and reverses the child order; a
    // plain pass uses the identity and the normal order.
    if (pass.mirrored) m[1] = -m[1];
    master.matrices.at(0) = m;
    SetShown(floor, pass.floor);
    SetShown(spheres, pass.spheres);
    _scene.settings.skybox_on = pass.skybox;
    _scene.settings.reverse_child_order = pass.mirrored;
    _scene.DrawSceneGraph();
  }
  // Restores the plain root matrix and child order after the passes, so nothing that uses the
  // graph before the next Draw sees the mirrored state.
  _scene.settings.reverse_child_order = false;
  master.matrices.at(0) = glm::mat4(1.0f);
}
