/*
 * Builds and draws trains of boxes that follow the paths of an SVG drawing, plus a heart of star
 * particles. Init loads the one box model and gives each SVG path a ground-plane path and its own
 * train, all sharing that box node and material. It also tessellates a second SVG into star
 * positions. Draw re-plans every train only when the stepper reaches a new sixteenth of a beat,
 * then draws the scene graph, and draws the stars while "starDraw" is set. The state every train
 * shares is the box node's matrices and the material's instance colours.
 */
#include "scenes/convolve23/convolve23.h"

#include <algorithm>
#include <limits>

#include <glm/geometric.hpp>

#include "effects/particles.h"
#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/camera/camera.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/music/track_table.h"
#include "util/saturate.h"
#include "util/vectorengine/vectorengine.h"

namespace {

const char* kBoxFile = "data/models/zendrift/cube_flat/cube_flat.glb";
const char* kPathFile = "data/scenes/convolve23/tombel-middle.svg";
const char* kHeartFile = "data/scenes/convolve23/heart.svg";

const std::vector<TrackDefault> kTracks = {
    {"starDraw", 0.0f},        {"starSize", 1.0f},       {"starDrawCount", 100000.0f},
    {"cv23ShadowSize", 50.0f}, {"cv23ShadowClip", 1.0f}};

}  // namespace

Convolve23::Convolve23() = default;
Convolve23::~Convolve23() = default;

void Convolve23::Init() {
  _stepper.Reset();
  _scene.Load(kBoxFile, false);
  _box_node = _scene.GetNode("cube_flat-Cube");
  _box_material = _scene.GetNodeMaterial(*_box_node);

  OpenTrackTable(*_music, "", kTracks);

  _scene.AddCamera();
  _scene.AddLight();

  VectorEngine paths(kPathFile, _aspect);
  float min_distance = std::numeric_limits<float>::max(), max_distance = 0.0f;
  for (auto& path : paths.paths) {
    auto entry = std::make_unique<TrainEntry>();
    for (const glm::vec3& p : path->Tessellate(0.1f)) entry->path.push_back(TrainPathPoint(p));
    // The shortest and longest steps between consecutive points are only logged. A path with fewer
    // than two points adds no step, and when no path has one, the log shows the float maximum and
    // 0.
    for (size_t i = 1; i < entry->path.size(); ++i) {
      const float d = glm::distance(entry->path[i - 1], entry->path[i]);
      min_distance = std::min(min_distance, d);
      max_distance = std::max(max_distance, d);
    }
    entry->train.init(_music, _box_node.get(), _box_material.get(), entry->path);
    entry->train.clear = false;
    // Clearing the shared instance lists after each init means Draw always starts from empty
    // lists, whatever a train's init put there.
    _box_node->matrices.clear();
    _box_material->instance_base_colors.clear();
    _box_material->instance_emission_colors.clear();
    _trains.push_back(std::move(entry));
  }
  LogVerbose("Minimum vector distance: {}", min_distance);
  LogVerbose("Maximum vector distance: {}", max_distance);

  VectorEngine heart;
  heart.LoadSVG(kHeartFile, _aspect);
  for (auto& path : heart.paths) {
    for (const glm::vec3& p : path->Tessellate(0.3f)) _star_points.push_back(HeartStarPosition(p));
  }
  _stars = std::make_unique<Effects::Particles>(glm::vec3(0.6f, 0.85f, 0.95f), _star_points, "");
  _scene.SetSkyBox(glm::vec3(0.0f), 500.0f);
}

void Convolve23::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

void Convolve23::Draw() {
  const double beat = _music->get_beat();
  // The trains re-plan sixteen times a beat; in between their boxes stay as they are.
  if (_stepper.Advance(beat)) {
    if (!_trains.empty()) _trains.front()->train.clear = false;
    // Every train appends its boxes to the same node and material, so the lists are emptied once
    // per step, before all trains render. Between steps the boxes from the last step are drawn
    // again unchanged.
    _box_node->matrices.clear();
    _box_material->instance_base_colors.clear();
    _box_material->instance_emission_colors.clear();
    for (auto& entry : _trains) entry->train.render(beat);
  }

  UpdateCommon3D(_scene, *this);
  _scene.DrawSceneGraph();

  // The stars are drawn only while "starDraw" is on: only then do they have this frame's
  // projection, size and alphas.
  if (_music->get_sync_bool("starDraw")) {
    _scene.GetCamera()->Reshape(_width, _height, _aspect);
    _stars->size = _music->get_sync_value("starSize");
    HeartStarAlphas(_star_points.size(), beat, _stars->alphas);
    _stars->draw_first = 0;
    // Clamping to the range 0 to the int64 maximum before the cast keeps a negative track value
    // from wrapping to a huge unsigned count. The default 100000 gives 100000.
    _stars->draw_count = static_cast<uint64_t>(SaturatingClamp<int64_t>(
        _music->get_sync_value("starDrawCount"), 0, std::numeric_limits<int64_t>::max()));
    _stars->render(beat);
  }
}

std::unique_ptr<Scene> CreateConvolve23() { return std::make_unique<Convolve23>(); }
