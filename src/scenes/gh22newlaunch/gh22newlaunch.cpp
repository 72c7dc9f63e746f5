/*
 * Builds the launch in one scene: the complex, the rocket, a second light that follows the rocket
 * root, and nine particle emitters. Four exhaust and four fume emitters hang on the nozzle anchor
 * nodes, and one smoke emitter hangs on its own node. Init opens the tracks and creates everything
 * once. Draw then reads the tracks, poses the rocket from its stored start matrices, pushes track
 * values into every emitter, moves the exhaust light and draws. Rocket parts are keyed 0 to 4 and
 * nozzles 1 to 4, as in launch_math.
 */
#include "scenes/gh22newlaunch/gh22newlaunch.h"

#include <set>

#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>

#include "scenes/gh22newlaunch/launch_math.h"
#include "scenes/scene_classes.h"
#include "util/camera/camera.h"
#include "util/color/color.h"
#include "util/light/light.h"
#include "util/music/music.h"
#include "util/music/track_table.h"

namespace {

const std::string kModelFolder = "data/models/zendrift/gh22_pexa11/";
const std::string kComplex = "ZSA Launch Complex 47 Geometry Modifiers Applied";
const std::string kNightSky =
    "data/skybox/unity/Dark Night Part-2/DN2_05/Texture_flipped_horizontal/DN2_5_";

// The settings every launch emitter group starts from.
ParticleEmitterSettings GroupSettings(uint64_t count, float start_beat, uint32_t seed) {
  ParticleEmitterSettings s;
  s.source = glm::vec3(0.0f);
  s.target = glm::vec3(0.0f, -90.0f, 0.0f);
  s.angle = 25.0f;
  s.velMin = 3.5f;
  s.velMax = 29.5f;
  s.numParticles = count;
  s.size = 3.0f;
  s.startBeat = start_beat;
  s.endBeat = 99999.0f;
  s.alpha = 0.1f;
  s.additive = true;
  s.gravity = 2.0f;
  s.centering = 0.7f;
  s.seed = seed;
  return s;
}

// One group's per-frame tracks, read once.
struct GroupTracks {
  float target, size, vel_min, vel_max, gravity, centering, count, alpha;
};

// Track names are prefix plus field, e.g. "emtr" + "Target" gives "emtrTarget".
GroupTracks ReadGroup(Music* music, const std::string& prefix) {
  auto v = [&](const char* name) { return music->get_sync_value(prefix + name); };
  return {v("Target"), v("Size"), v("VelMin"), v("VelMax"), v("Gravity"), v("Centering"),
          v("NumParticles"), v("Alpha")};
}

// Only the particle-count default differs between groups: 20000 for "emtr", 500 for "fume".
void OpenGroup(Music* music, const std::string& prefix, float count) {
  OpenTrackTable(*music, prefix,
                 {{"Target", 90.0f}, {"Size", 3.0f}, {"VelMin", 3.5f}, {"VelMax", 29.5f},
                  {"Gravity", 2.0f}, {"Centering", 0.7f}, {"NumParticles", count}, {"Alpha", 0.1f}});
}

const std::vector<TrackDefault> kExhaustLightTracks = {
    {"exltX", 0.0f}, {"exltY", 0.0f}, {"exltZ", 0.0f},          {"exltH", 0.0f},
    {"exltS", 0.5f}, {"exltL", 0.5f}, {"exltIntensity", 20.0f}, {"exltRange", -1.0f}};

const std::vector<TrackDefault> kSmokeTracks = {
    {"smokSource", 0.0f},    {"smokTarget", 90.0f},        {"smokSize", 3.0f},
    {"smokVelMin", 3.5f},    {"smokVelMax", 29.5f},        {"smokGravity", 2.0f},
    {"smokCentering", 0.7f}, {"smokNumParticles", 500.0f}, {"smokAngle", 35.0f},
    {"smokAlpha", 0.5f},     {"smokAdditive", 1.0f}};

// Works on a copy, so fields the tracks don't drive (source, angle, additive, start beat, seed)
// keep their Init values. Target is negated, so a track value of 90 aims at (0, -90, 0). A count
// of -5 becomes 0 and one of 3e9 becomes 1,000,000.
void Apply(NodeEffects::ParticleEmitter& emitter, const GroupTracks& t, float alpha) {
  ParticleEmitterSettings s = emitter.settings;
  s.target = glm::vec3(0.0f, -t.target, 0.0f);
  s.size = t.size;
  s.velMin = t.vel_min;
  s.velMax = t.vel_max;
  s.gravity = t.gravity;
  s.centering = t.centering;
  s.numParticles = launch::ParticleCount(t.count);
  s.alpha = alpha;
  emitter.ApplySettings(s);
}

}  // namespace

std::unique_ptr<Scene> CreateGh22NewLaunch() { return std::make_unique<Gh22NewLaunch>(); }

// Fills rocket suffixes at keys 0 to 4 and nozzle suffixes at keys 1 to 4. NozzleSuffix throws
// outside 1 to 4, so the loop has to stay in that range.
Gh22NewLaunch::Gh22NewLaunch() {
  const auto& suffixes = launch::RocketSuffixes();
  for (uint64_t i = 0; i < suffixes.size(); ++i) _rocket_suffixes[i] = suffixes[i];
  for (uint64_t k = 1; k <= 4; ++k) _nozzle_suffixes[k] = launch::NozzleSuffix(int(k));
}

// Drops the scene's shared handles in a fixed order: the light and emitters first, then the nodes
// that carry them.
Gh22NewLaunch::~Gh22NewLaunch() {
  _exhaust_light.reset();
  _smoke.clear();
  _fumes.clear();
  _exhaust.clear();
  _smoke_node.reset();
  _rocket_start.clear();
  _rocket_nodes.clear();
}

// The order matters. The models are loaded before the scene size is measured, the rocket before
// the emitters that look up its nozzle nodes, and the skybox centre is taken from a second
// bounding-box query after every node exists.
void Gh22NewLaunch::Init() {
  // Both tracks default to 0, which leaves the root in place. The boosters still drop one unit at
  // that value (see RocketPose).
  _music->open_sync_track("lnchSeparation", 0.0f, true);
  _music->open_sync_track("lnchElevation", 0.0f, true);

  // The smoke emitter hangs on this node rather than on a nozzle anchor; its source comes from the
  // "smokSource" track instead.
  _smoke_node = _scene.AddNode(nullptr);
  _smoke_node->name = "Smoke node";

  LoadLaunchComplex();
  LoadRockets();

  glm::vec3 lo, hi;
  _scene.GetBoundingBox("", lo, hi);
  // The bounding-box diagonal scales the camera, the light and the exhaust light's near and far
  // planes.
  _scene_size = glm::length(hi - lo);

  _scene.AddCamera();
  _scene.AddLight();
  InitExhaustLights();
  _scene.PrintStats(false, 0, 0);

  InitEmitters();
  InitFumes();
  InitSmoke();

  _scene.GetBoundingBox("", lo, hi);
  _skybox.init((lo + hi) * 0.5f, 500.0f, kNightSky, "png");
  _scene.Prewarm();
}

void Gh22NewLaunch::LoadLaunchComplex() {
  _scene.Load(kModelFolder + kComplex + ".glb", true);
  _scene.GetNode(kComplex)->SetMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -6.0f)));
}

void Gh22NewLaunch::LoadRockets() {
  // Node names are the model name plus a suffix; suffix 0 is empty and gives the root "VU3"
  // itself.
  _scene.Load(kModelFolder + _rocket_model + ".glb", true);
  _scene.PrintStats(false, 0, 0);
  for (uint64_t i = 0; i <= 4; ++i) {
    std::shared_ptr<SceneNode> node = _scene.GetNode(_rocket_model + _rocket_suffixes.at(i));
    _rocket_nodes[i] = node;
    // Each start matrix is kept once, so every frame's pose starts again from it. A node without
    // matrices starts from identity.
    _rocket_start[i] = node->matrices.empty() ? glm::mat4(1.0f) : node->matrices[0];
  }
}

void Gh22NewLaunch::AnimateLaunch() {
  launch::RocketMatrices start;
  for (uint64_t i = 0; i <= 4; ++i) start[i] = _rocket_start.at(i);
  const launch::RocketMatrices pose =
      launch::RocketPose(start, _music->get_sync_value("lnchElevation"),
                         _music->get_sync_value("lnchSeparation"));
  // Only the root and the boosters are set; RocketPose returns nodes 1 and 2 unchanged.
  for (uint64_t i : {0u, 3u, 4u}) _rocket_nodes.at(i)->SetMatrix(pose[i]);
}

void Gh22NewLaunch::InitExhaustLights() {
  _exhaust_light = _scene.AddLight();
  OpenTrackTable(*_music, "", kExhaustLightTracks);
}

// Runs after AnimateLaunch, so the root matrix it reads is this frame's pose. For a scene size of
// 400 the planes are 0.4 and 800.
void Gh22NewLaunch::UpdateExhaustLights() {
  const glm::vec3 offset(_music->get_sync_value("exltX"), _music->get_sync_value("exltY"),
                         _music->get_sync_value("exltZ"));
  const glm::mat4& root = _rocket_nodes.at(0)->matrices.at(0);
  _exhaust_light->position = launch::ExhaustLightPosition(root, offset);
  _exhaust_light->UpdateMatrices();
  _exhaust_light->SetNearFar(_scene_size * 0.001f, _scene_size * 2.0f);
  _exhaust_light->colour = HslToRgb(glm::vec3(_music->get_sync_value("exltH"),
                                              _music->get_sync_value("exltS"),
                                              _music->get_sync_value("exltL")));
  _exhaust_light->intensity = _music->get_sync_value("exltIntensity");
  _exhaust_light->range = _music->get_sync_value("exltRange");
}

// Each nozzle anchor's meshes are cleared and the anchor carries the emitter instead. After
// creation, nozzle 2's start beat moves from 82 to 172, so exhaust starts at 82, 172, 82, 82, as
// in LaunchEmitters.
void Gh22NewLaunch::InitEmitters() {
  OpenGroup(_music, "emtr", 20000.0f);
  for (uint64_t k = 1; k <= 4; ++k) {
    auto emitter = std::make_shared<NodeEffects::ParticleEmitter>(_music);
    _exhaust[k] = emitter;
    emitter->ApplySettings(GroupSettings(20000, 82.0f, launch::NozzleSeed(int(k))));
    std::shared_ptr<SceneNode> anchor = _scene.GetNode(_rocket_model + _nozzle_suffixes.at(k));
    anchor->meshes.clear();
    anchor->node_effects.push_back(emitter);
    // The upper stage's anchor is modelled below its nozzle.
    if (k == 2) anchor->SetMatrix(anchor->matrices.at(0) * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 37.0f, 0.0f)));
  }
  ParticleEmitterSettings s = _exhaust.at(2)->settings;
  s.startBeat = 172.0f;
  _exhaust.at(2)->ApplySettings(s);
}

// Runs after InitEmitters, so each anchor ends up carrying both an exhaust and a fume emitter. The
// settings start at 20000 particles and gravity 1, but the fume tracks default to 500 and 2, and
// the first UpdateFumes applies those. Nozzle 2's fumes start at beat 0, the others at 68.
void Gh22NewLaunch::InitFumes() {
  OpenGroup(_music, "fume", 500.0f);
  for (uint64_t k = 1; k <= 4; ++k) {
    auto emitter = std::make_shared<NodeEffects::ParticleEmitter>(_music);
    _fumes[k] = emitter;
    emitter->ApplySettings(GroupSettings(20000, 68.0f, launch::NozzleSeed(int(k))));
    ParticleEmitterSettings s = emitter->settings;
    s.gravity = 1.0f;
    emitter->ApplySettings(s);
    std::shared_ptr<SceneNode> anchor = _scene.GetNode(_rocket_model + _nozzle_suffixes.at(k));
    anchor->meshes.clear();
    anchor->node_effects.push_back(emitter);
  }
  ParticleEmitterSettings s = _fumes.at(2)->settings;
  s.startBeat = 0.0f;
  _fumes.at(2)->ApplySettings(s);
}

void Gh22NewLaunch::InitSmoke() {
  OpenTrackTable(*_music, "", kSmokeTracks);
  // Fixed seed and a start at beat 81. Source, target, angle, alpha and the additive flag are all
  // replaced each frame from the "smok" tracks.
  ParticleEmitterSettings s = GroupSettings(500, 81.0f, 324873u);
  s.gravity = 2.0f;
  auto emitter = std::make_shared<NodeEffects::ParticleEmitter>(_music);
  _smoke.push_back(emitter);
  emitter->ApplySettings(s);
  _smoke_node->node_effects.push_back(emitter);
}

void Gh22NewLaunch::UpdateEmitters() {
  const GroupTracks t = ReadGroup(_music, "emtr");
  // Nozzle 1's alpha stays at 0.1 while the others follow "emtrAlpha". Each emitter is updated on
  // its own, so the map's order doesn't matter.
  for (auto& [k, emitter] : _exhaust) Apply(*emitter, t, k == 1 ? 0.1f : t.alpha);
}

void Gh22NewLaunch::UpdateFumes() {
  const GroupTracks t = ReadGroup(_music, "fume");
  for (auto& [k, emitter] : _fumes) Apply(*emitter, t, t.alpha);
}

void Gh22NewLaunch::UpdateSmoke() {
  auto v = [this](const char* name) { return _music->get_sync_value(name); };
  for (auto& emitter : _smoke) {
    ParticleEmitterSettings s = emitter->settings;
    s.source = glm::vec3(0.0f, v("smokSource"), 0.0f);
    s.target = glm::vec3(0.0f, v("smokTarget"), 0.0f);
    s.size = v("smokSize");
    s.velMin = v("smokVelMin");
    s.velMax = v("smokVelMax");
    s.gravity = v("smokGravity");
    s.centering = v("smokCentering");
    s.numParticles = launch::ParticleCount(v("smokNumParticles"));
    s.angle = v("smokAngle");
    s.alpha = v("smokAlpha");
    // The default of 1.0 gives additive blending, and 0.5 or below gives normal blending.
    s.additive = v("smokAdditive") > 0.5f;
    emitter->ApplySettings(s);
  }
}

// The set removes duplicates and sorts. With the Init values it returns {0, 68, 81, 82, 172}.
std::vector<double> Gh22NewLaunch::SwitchBeats() const {
  std::set<double> beats;
  for (const auto& [k, e] : _exhaust) beats.insert(e->settings.startBeat);
  for (const auto& [k, e] : _fumes) beats.insert(e->settings.startBeat);
  for (const auto& e : _smoke) beats.insert(e->settings.startBeat);
  return {beats.begin(), beats.end()};
}

// Adds up each emitter's drawn counter over all nine emitters.
uint64_t Gh22NewLaunch::ParticlesDrawn() const {
  uint64_t n = 0;
  for (const auto& [k, e] : _exhaust) n += e->drawn;
  for (const auto& [k, e] : _fumes) n += e->drawn;
  for (const auto& e : _smoke) n += e->drawn;
  return n;
}

void Gh22NewLaunch::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

void Gh22NewLaunch::Draw() {
  // at(0) throws if Init has not added the camera and light.
  std::shared_ptr<Camera> camera = _scene.scene.cameras.at(0);
  std::shared_ptr<Light> light = _scene.scene.lights.at(0);
  camera->Update(_keyboard, _frame_info, _scene_size, _music);
  light->UpdateFromSync(_scene_size, _music);
  _scene.UpdateSyncParameters(_scene_size, _music);

  // The skybox uses this frame's camera, so camera and light updates come first. The rocket is
  // then posed before the exhaust light reads its root, and every emitter is set before the scene
  // graph draws.
  _skybox.angle = _music->get_sync_value("sceneSkyBoxRot");
  _skybox.setCamera(camera, _width, _height, _aspect);
  _skybox.render(_music->get_beat());

  AnimateLaunch();
  UpdateEmitters();
  UpdateFumes();
  UpdateSmoke();
  UpdateExhaustLights();
  _scene.DrawSceneGraph();
}
