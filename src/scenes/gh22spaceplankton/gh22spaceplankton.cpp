/*
 * Drives the lattice scene each frame. Draw reads the grid tracks into plankton::GridParams and
 * rebuilds every stick instance, scales the planet, measures the scene over the whole lattice for
 * the common 3D update, then keeps only the instances that can show and hands them to the "Stick"
 * node before drawing. _grid holds the full lattice and _shown the kept part, and the blend source
 * set in UpdateGrid decides in KeepShownSticks whether zero-alpha sticks count as invisible.
 */
#include "scenes/gh22spaceplankton/gh22spaceplankton.h"

#include <GL/glew.h>

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/camera/camera.h"
#include "util/color/color.h"
#include "util/light/light.h"
#include "util/music/music.h"
#include "util/music/track_table.h"
#include "util/saturate.h"
#include "util/texture/texture.h"

namespace {

const std::vector<TrackDefault> kTracks = {
    {"gridProgress", 0.0f}, {"gridXMul", 0.2f},     {"gridYMul", 3.0f},      {"gridPow", 1.1f},
    {"gridSplit", 1.4f},    {"gridDrift", 10.0f},   {"gridBlendMode", 0.0f}, {"gridH", 0.16f},
    {"gridS", 1.0f},        {"gridL", 0.92f},       {"gridA", 0.8f},         {"gridEmission", 0.2f},
    {"gridBounds", 1.0f},   {"gridFalloff", 2.0f},  {"gridVariance", 2.0f},  {"gridAngle", 0.0f},
    {"gridUpAngle", 0.0f},  {"gridOffsetX", 0.0f},  {"gridOffsetY", 0.0f},   {"gridOffsetZ", 0.0f},
    {"gridPlanetSize", 17.0f}};

const char* kPlanetTexture = "data/common/Textures/TexturesForPlanets-GasGiantPack/Gaseous4.png";

// The distinct positions among the vertices the primitive's indices use.
std::vector<glm::vec3> DistinctPoints(const Primitive& primitive) {
  std::vector<glm::vec3> points;
  for (uint32_t index : primitive.indices) {
    const size_t at = size_t(index) * 3;
    // Indices whose three coordinates are not all present are skipped.
    if (at + 2 >= primitive.positions.size()) continue;
    const glm::vec3 p(primitive.positions[at], primitive.positions[at + 1], primitive.positions[at + 2]);
    // Exact float equality decides what counts as a duplicate.
    if (std::find(points.begin(), points.end(), p) == points.end()) points.push_back(p);
  }
  return points;
}

}  // namespace

std::unique_ptr<Scene> CreateGh22SpacePlankton() { return std::make_unique<Gh22SpacePlankton>(); }

Gh22SpacePlankton::~Gh22SpacePlankton() { _planet.reset(); }

void Gh22SpacePlankton::Init() {
  OpenTrackTable(*_music, "", kTracks);
  _scene.AddCamera();
  _scene.AddLight();

  auto planet_material = std::make_shared<Material>();
  planet_material->base_color_texture = std::make_shared<Texture>(kPlanetTexture);
  std::shared_ptr<Primitive> sphere = CreateIcosahedron(1.0f, 4);
  _scene.SetMaterial(sphere, planet_material);
  _planet = _scene.AddMeshNode(_scene.AddMesh(sphere), nullptr);

  auto stick_material = std::make_shared<Material>();
  std::shared_ptr<Primitive> stick = CreateBox(
      glm::vec3(0.0f),
      glm::vec3(plankton::kStickLength, plankton::kStickThickness, plankton::kStickThickness),
      glm::vec3(1.0f));
  _scene.SetMaterial(stick, stick_material);
  _stick_points = DistinctPoints(*stick);
  std::shared_ptr<SceneNode>& node = _scene.AddMeshNode(_scene.AddMesh(stick), nullptr);
  // Later steps find the node by this name.
  node->name = "Stick";

  _scene.SetSkyBox(glm::vec3(0.0f), 500.0f);
  _scene.Prewarm();
}

void Gh22SpacePlankton::UpdateGrid() {
  auto v = [this](const char* name) { return _music->get_sync_value(name); };
  plankton::GridParams p;
  p.progress = v("gridProgress");
  p.x_mul = v("gridXMul");
  p.y_mul = v("gridYMul");
  p.pow = v("gridPow");
  p.split = v("gridSplit");
  p.drift = v("gridDrift");
  // Bit 1 picks alpha-weighted source blending over plain adding and bit 2 turns lighting off;
  // e.g. 3 gives alpha-weighted, additive, unlit sticks and 0 plain additive, lit ones.
  const int32_t mode = SaturatingCast<int32_t>(v("gridBlendMode"));
  p.rgb = HslToRgb(glm::vec3(v("gridH"), v("gridS"), v("gridL")));
  p.alpha = v("gridA");
  p.emission = v("gridEmission");
  p.bounds = v("gridBounds");
  p.falloff = v("gridFalloff");
  p.variance = v("gridVariance");
  p.angle = v("gridAngle");
  p.up_angle = v("gridUpAngle");
  p.offset = glm::vec3(v("gridOffsetX"), v("gridOffsetY"), v("gridOffsetZ"));

  std::shared_ptr<SceneNode>& node = _scene.GetNode("Stick");
  std::shared_ptr<Material>& material = _scene.GetNodeMaterial(*node);
  material->alpha_mode = AlphaModeBlend;
  material->double_sided = true;
  material->blend_src = (mode & 1) ? GL_SRC_ALPHA : GL_ONE;
  // The destination factor is always one, so sticks add onto what is behind them.
  material->blend_dst = GL_ONE;
  material->unlit = (mode & 2) != 0;

  plankton::UpdateGrid(p, _grid);
}

void Gh22SpacePlankton::Reshape(int width, int height) {
  Reshape2D(width, height);
  _scene.Reshape(width, height, _aspect);
}

void Gh22SpacePlankton::KeepShownSticks() {
  std::shared_ptr<SceneNode>& node = _scene.GetNode("Stick");
  std::shared_ptr<Material>& material = _scene.GetNodeMaterial(*node);
  const Camera& camera = *_scene.GetCamera();
  // The same view the draw passes build from the camera.
  const glm::mat4 clip = CameraProjection(camera.yfov, _scene.Aspect(), camera.znear, camera.zfar) *
                         camera.view * glm::translate(glm::mat4(1.0f), camera.shake);
  // With a source factor of one, alpha does not scale a stick's colour, so zero-alpha sticks still
  // count as showing.
  plankton::SelectShown(_grid, clip, material->blend_src == GL_SRC_ALPHA, _shown);
  // The node draws only the kept instances, and the per-instance colours are replaced to match.
  node->matrices.assign(_shown.matrices.begin(), _shown.matrices.end());
  material->instance_base_colors.assign(_shown.colors.begin(), _shown.colors.end());
  material->instance_emission_colors.assign(_shown.emission.begin(), _shown.emission.end());
}

float Gh22SpacePlankton::SceneSize() {
  // The rest of the scene as the bounding box walk sees it, then the whole lattice through
  // the distinct points of the stick box (the walk takes indexed vertices only).
  std::shared_ptr<SceneNode>& node = _scene.GetNode("Stick");
  glm::vec3 min, max;
  // Hiding the lattice leaves the box walk to the rest of the scene.
  node->visible = false;
  _scene.GetBoundingBox("", min, max);
  node->visible = true;
  _parent_world.clear();
  // Without a parent the list stays empty and ExtendBounds adds no lattice points.
  if (node->parent >= 0) _scene.GetWorldMatrices(static_cast<uint32_t>(node->parent), _parent_world);
  // Uses the full lattice, not the shown part, so the size does not change as the view moves.
  plankton::ExtendBounds(_parent_world, _grid.matrices, _stick_points, min, max);
  return glm::length(max - min);
}

void Gh22SpacePlankton::Draw() {
  // UpdateGrid sets the blend source KeepShownSticks reads and the lattice SceneSize measures, so
  // it runs first.
  UpdateGrid();
  const float r = _music->get_sync_value("gridPlanetSize");
  // A radius of 17 by default for the unit icosahedron.
  _planet->SetMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(r)));
  // The scene's size (light range, marker size) is taken over the whole lattice.
  UpdateCommon3D(_scene, *this, SceneSize());
  KeepShownSticks();
  _scene.DrawSceneGraph();
}
