/*
 * Runs the stage-separation shot. Init opens the launch and emitter tracks, builds the Earth, a
 * hidden cloud shell and the rocket, hides both side boosters, records the two stages' loaded
 * matrices and hangs a particle emitter on each stage's nozzle node. Each Draw moves the stages
 * apart from those recorded matrices, pushes the current emitter tracks into both emitters and
 * places the Earth and clouds, all from the track values at that frame.
 */
#include "scenes/gh22rivuzseparation/gh22rivuzseparation.h"

#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/model_cache.h"
#include "scenes/gh22newlaunch/launch_math.h"
#include "scenes/gh22rivuzseparation/separation_math.h"
#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/camera/camera.h"
#include "util/light/light.h"
#include "util/music/music.h"
#include "util/music/track_table.h"
#include "util/texture/texture.h"

namespace {
const std::string kModelFolder = "data/models/zendrift/gh22_pexa11/";
const std::string kClouds = "data/common/textures/TexturesForPlanets-CloudsPack/Clouds2.png";
}  // namespace

std::unique_ptr<Scene> CreateGh22RivuzSeparation() { return std::make_unique<Gh22RivuzSeparation>(); }

Gh22RivuzSeparation::~Gh22RivuzSeparation() {
  // Drops the emitter and node handles in reverse declaration order, all before _scene itself is
  // destroyed.
  _upper_emitter.reset();
  _lower_emitter.reset();
  _clouds.reset();
  _earth.reset();
  _upper.reset();
  _lower.reset();
}

void Gh22RivuzSeparation::Init() {
  static const std::vector<TrackDefault> tracks = {
      {"emtrTarget", 90.0f},       {"emtrSize", 3.0f},         {"emtrVelMin", 3.5f},
      {"emtrVelMax", 29.5f},       {"emtrGravity", 2.0f},      {"emtrCentering", 0.7f},
      {"emtrNumParticles", 20000}, {"emtrAlpha", 0.1f},        {"lnchSeparation", 0.0f},
      {"lnchElevation", 0.0f},     {"lnchEarthDist", 500.0f},  {"lnchEarthSize", 10.0f},
      {"lnchEarthXrot", 0.0f},     {"lnchEarthYrot", 0.0f},    {"lnchCloudSize", 1.1f},
      {"lnchCloudRotation", 0.0f}};
  OpenTrackTable(*_music, "", tracks);

  _scene.AddCamera();
  _scene.AddLight();
  _earth = _model_cache->AddCachedModel(_scene, kModelFolder + "Earth.glb");

  auto cloud_material = std::make_shared<Material>();
  cloud_material->alpha_mode = AlphaModeBlend;
  cloud_material->blend_src = GL_SRC_ALPHA;
  cloud_material->blend_dst = GL_ONE_MINUS_SRC_ALPHA;
  cloud_material->base_color_texture = std::make_shared<Texture>(kClouds);
  std::shared_ptr<Primitive> shell = CreateIcosahedron(1.0f, 3);
  _scene.SetMaterial(shell, cloud_material);
  _clouds = _scene.AddMeshNode(_scene.AddMesh(shell), nullptr);
  // Created hidden and disabled; Draw still places it every frame.
  _clouds->visible = false;
  _clouds->enabled = false;

  _scene.Load(kModelFolder + "VU3.glb", true);
  // Both side boosters stay loaded but are switched off with the same two flags as the cloud
  // shell.
  for (const char* booster : {"VU3-Rocket Baked", "VU3-Rocket Baked.001"}) {
    std::shared_ptr<SceneNode>& node = _scene.GetNode(booster);
    node->visible = false;
    node->enabled = false;
  }
  _lower = _scene.GetNode("VU3-Duruz Baked");
  _upper = _scene.GetNode("VU3-Rivuz-3 Baked");
  // The rest poses are taken before any animation, so StagesApart always offsets from them and the
  // separation never accumulates; at() throws if a node has no matrix.
  _lower_start = _lower->matrices.at(0);
  _upper_start = _upper->matrices.at(0);

  _scene.SetSkyBox(glm::vec3(0.0f), 350.0f);
  // Needs the nozzle nodes that VU3.glb has just loaded.
  InitNozzleEmitters();
  _scene.Prewarm();
}

void Gh22RivuzSeparation::InitNozzleEmitters() {
  ParticleEmitterSettings s;
  // Same values as the emitter track defaults, with target y as the negated emtrTarget; angle,
  // additive and the beat windows have no track and keep these values through UpdateEmitters.
  s.target = glm::vec3(0.0f, -90.0f, 0.0f);
  s.angle = 25.0f;
  s.velMin = 3.5f;
  s.velMax = 29.5f;
  s.numParticles = 20000;
  s.size = 3.0f;
  s.startBeat = separation::kLowerStart;
  s.endBeat = separation::kLowerEnd;
  s.alpha = 0.1f;
  s.additive = true;
  s.gravity = 2.0f;
  s.centering = 0.7f;
  _lower_emitter = std::make_shared<NodeEffects::ParticleEmitter>(_music);
  _lower_emitter->ApplySettings(s);
  std::shared_ptr<SceneNode>& lower_anchor = _scene.GetNode("VU3-Duruz Nozzle Exhaust Source Baked");
  // The nozzle node's own meshes are removed so only the emitter draws there.
  lower_anchor->meshes.clear();
  lower_anchor->node_effects.push_back(_lower_emitter);

  // The struct is reused and only the beat window differs: 180 to 999 after the lower stage's 82
  // to 176, leaving a four-beat gap.
  s.startBeat = separation::kUpperStart;
  s.endBeat = separation::kUpperEnd;
  _upper_emitter = std::make_shared<NodeEffects::ParticleEmitter>(_music);
  _upper_emitter->ApplySettings(s);
  std::shared_ptr<SceneNode>& upper_anchor = _scene.GetNode("VU3-Nozzle Exhaust Rivuz-3 Baked");
  upper_anchor->meshes.clear();
  upper_anchor->node_effects.push_back(_upper_emitter);
  // Shifts the upper nozzle 37 units along its own y axis, because the translation is multiplied
  // on the right.
  upper_anchor->SetMatrix(upper_anchor->matrices.at(0) *
                          glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 37.0f, 0.0f)));
}

void Gh22RivuzSeparation::AnimateSeparation() {
  const separation::StagePose pose =
      separation::StagesApart(_lower_start, _upper_start, _music->get_sync_value("lnchSeparation"));
  _lower->SetMatrix(pose.lower);
  _upper->SetMatrix(pose.upper);
}

void Gh22RivuzSeparation::UpdateEmitters() {
  auto v = [this](const char* name) { return _music->get_sync_value(name); };
  const float target = v("emtrTarget"), size = v("emtrSize"), vel_min = v("emtrVelMin"),
              vel_max = v("emtrVelMax"), gravity = v("emtrGravity"), centering = v("emtrCentering"),
              count = v("emtrNumParticles"), alpha = v("emtrAlpha");
  for (auto* emitter : {_lower_emitter.get(), _upper_emitter.get()}) {
    // Starting from the emitter's current settings keeps the fields no track drives.
    ParticleEmitterSettings s = emitter->settings;
    // An emtrTarget of 90 aims at (0, -90, 0).
    s.target = glm::vec3(0.0f, -target, 0.0f);
    s.size = size;
    s.velMin = vel_min;
    s.velMax = vel_max;
    s.gravity = gravity;
    s.centering = centering;
    s.numParticles = launch::ParticleCount(count);
    s.alpha = alpha;
    emitter->ApplySettings(s);
  }
}

void Gh22RivuzSeparation::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

void Gh22RivuzSeparation::Draw() {
  UpdateCommon3D(_scene, *this);

  AnimateSeparation();
  UpdateEmitters();
  const float k = _music->get_sync_value("lnchEarthSize");
  const float d = _music->get_sync_value("lnchEarthDist");
  _earth->SetMatrix(separation::EarthMatrix(d, k, _music->get_sync_value("lnchEarthXrot"),
                                            _music->get_sync_value("lnchEarthYrot")));
  // Shares d and k with the Earth, so the shell stays centred on it and scales with it.
  _clouds->SetMatrix(separation::CloudMatrix(d, k, _music->get_sync_value("lnchCloudSize"),
                                             _music->get_sync_value("lnchCloudRotation")));
  _scene.DrawSceneGraph();
}
