/*
 * Each frame, PzBalls reads the 27 pzbl sync tracks into BallParams and lays out one transform and
 * one colour per ball. It hands them to a single mesh node of an Objects3D scene, which draws the
 * icosphere once per matrix. Init must run before Draw: it builds the primitive, the shared
 * material, the node and the camera, and opens the tracks. Draw copies the colours into the
 * material's per-instance base and emission arrays, so these always match the node's matrices in
 * count and order.
 */
#include "scenes/pzballs/pzballs.h"

#include <GL/glew.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/string_cast.hpp>

#include "scenes/scene_classes.h"
#include "util/camera/camera.h"
#include "util/color/color.h"
#include "util/gl_state.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/saturate.h"

namespace {
const char* const kPrefix = "pzbl";
const glm::vec4 kMaterialColour(0.5f, 0.75f, 1.0f, 0.5f);
// How much of its own colour each ball gives off: with no lights in the scene the balls
// would otherwise show only the ambient term, and the glow pass (which draws emission)
// would have nothing to spread.
constexpr float kEmission = 0.6f;
}  // namespace

const std::vector<TrackDefault>& BallTrackSuffixes() {
  static const std::vector<TrackDefault> table = {
      {"PosX", 0},   {"PosY", 0},    {"PosZ", 0},     {"NumX", 5},     {"NumY", 5},
      {"NumZ", 5},   {"DistX", 2},   {"DistXMul", 1}, {"DistY", 2},    {"DistYMul", 1},
      {"DistZ", 2},  {"DistZMul", 1}, {"SizeX", 1},   {"SizeY", 1},    {"SizeZ", 1},
      {"SizeMul", 1}, {"Col1H", 0.2f}, {"Col1S", 1},  {"Col1L", 0.5f}, {"Col1A", 0.5f},
      {"Col2H", 0.7f}, {"Col2S", 1},  {"Col2L", 0.5f}, {"Col2A", 0.5f}, {"RotX", 0},
      {"RotY", 0},   {"RotZ", 0}};
  return table;
}

// Ceiling first, then clamp: a track of 2.3 gives 3 balls, 0 or -0.5 gives none, and 100 gives
// kMaxBallsPerAxis (40).
int BallCount(float count_track) {
  return SaturatingClamp<int>(std::ceil(count_track), 0, kMaxBallsPerAxis);
}

// Example: index 2, exponent 2, factor 2, start 1 gives 4 x 2 + 1 = 9. Index 0 with exponent 0
// gives pow(0, 0) = 1, so with that exponent the first layer sits at factor + start, not at start.
float BallLayerPosition(float index, float exponent, float factor, float start) {
  float p = std::pow(index, exponent);
  if (!std::isfinite(p)) p = 0.0f;
  return p * factor + start;
}

void LayoutBalls(const BallParams& b, BallInstances& out) {
  out.matrices.clear();
  out.colours.clear();
  const int nx = BallCount(b.num.x), ny = BallCount(b.num.y), nz = BallCount(b.num.z);
  // Per-index growth of every ball's size. SizeMul 1 adds nothing. SizeMul 3 gives 0.02, so the
  // ball at index 5 is 0.1 larger on that axis.
  const float d = (b.size_mul - 1.0f) * 0.01f;
  // The rotation tracks are in tenths of a radian per step: RotX 1 turns 0.1 radian.
  const glm::vec3 step = b.rot * 0.1f;
  // This uses the raw track values, not the counts. With counts 5, 5, 5 it is 15, so the last ball
  // (4, 4, 4) gets t = 12/15 = 0.8. Every count must be above 0 for any ball to exist, so total is
  // positive whenever t is computed.
  const float total = b.num.x + b.num.y + b.num.z;
  // The rotation is never reset. It builds up in traversal order: one x step per column, one y
  // step per row within it, and one z step per ball. Each ball's position is then taken in this
  // accumulated frame.
  glm::mat4 r(1.0f);
  for (int ix = 0; ix < nx; ++ix) {
    const float x = static_cast<float>(ix);
    r = glm::rotate(r, step.x, glm::vec3(1, 0, 0));
    const float px = BallLayerPosition(x, b.dist_mul.x, b.dist.x, b.pos.x);
    const float sx = x * d + b.size.x;
    for (int iy = 0; iy < ny; ++iy) {
      const float y = static_cast<float>(iy);
      r = glm::rotate(r, step.y, glm::vec3(0, 1, 0));
      const float py = BallLayerPosition(y, b.dist_mul.y, b.dist.y, b.pos.y);
      const float sy = y * d + b.size.y;
      for (int iz = 0; iz < nz; ++iz) {
        const float z = static_cast<float>(iz);
        r = glm::rotate(r, step.z, glm::vec3(0, 0, 1));
        const float pz = BallLayerPosition(z, b.dist_mul.z, b.dist.z, b.pos.z);
        const float sz = z * d + b.size.z;
        // Translate after rotate puts the position in the rotated frame. The scale then acts in
        // the ball's own frame, so it does not stretch its position.
        out.matrices.push_back(glm::scale(glm::translate(r, glm::vec3(px, py, pz)), glm::vec3(sx, sy, sz)));
        const float t = (x + y + z) / total;
        out.colours.push_back((1.0f - t) * b.colour1 + t * b.colour2);
        if (t > 0.95f) LogVerbose("Lerpin: {}: {}", t, glm::to_string(out.colours.back()));
      }
    }
  }
}

PzBalls::PzBalls() = default;

// Releases the camera, material and primitive in this order before the other members. _objects,
// declared first, is still destroyed last.
PzBalls::~PzBalls() {
  _camera.reset();
  _material.reset();
  _ball.reset();
}

void PzBalls::Init() {
  _ball = CreateIcosahedron(1.0f, 2);
  _material = std::make_shared<Material>();
  _material->base_color_factor = kMaterialColour;
  _material->roughness_factor = 1.0f;
  _material->metallic_factor = 0.0f;
  // The material is attached to the primitive before the mesh is made from it.
  _objects.SetMaterial(_ball, _material);
  const std::unique_ptr<Mesh>& mesh = _objects.AddMesh(_ball);
  _node = _objects.AddMeshNode(mesh, nullptr);
  _camera = _objects.AddCamera();
  _camera->LookAt(glm::vec3(5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  // Opens each pzbl track with its default, in table order.
  OpenTrackTable(*_music, kPrefix, BallTrackSuffixes());
}

void PzBalls::Reshape(int width, int height) {
  Reshape2D(width, height);
  _objects.Reshape(width, height, _aspect);
}

BallParams PzBalls::ReadParams() const {
  // Builds the full track name, for example "pzbl" + "NumX".
  auto v = [this](const char* suffix) { return _music->get_sync_value(std::string(kPrefix) + suffix); };
  BallParams b;
  b.pos = glm::vec3(v("PosX"), v("PosY"), v("PosZ"));
  b.num = glm::vec3(v("NumX"), v("NumY"), v("NumZ"));
  b.dist.x = v("DistX"), b.dist_mul.x = v("DistXMul");
  b.dist.y = v("DistY"), b.dist_mul.y = v("DistYMul");
  b.dist.z = v("DistZ"), b.dist_mul.z = v("DistZMul");
  b.size = glm::vec3(v("SizeX"), v("SizeY"), v("SizeZ"));
  b.size_mul = v("SizeMul");
  b.rot = glm::vec3(v("RotX"), v("RotY"), v("RotZ"));
  const glm::vec3 rgb1 = HslToRgb(glm::vec3(v("Col1H"), v("Col1S"), v("Col1L")));
  const float a1 = v("Col1A");
  const glm::vec3 rgb2 = HslToRgb(glm::vec3(v("Col2H"), v("Col2S"), v("Col2L")));
  b.colour1 = glm::vec4(rgb1, a1);
  b.colour2 = glm::vec4(rgb2, v("Col2A"));
  return b;
}

void PzBalls::Draw() {
  _camera->Update(_keyboard, _frame_info, 250.0f, _music);

  UseAdditiveSpriteState(true);

  // The layout is rebuilt from the tracks every frame. Track changes take effect at once, and no
  // state carries over between frames.
  LayoutBalls(ReadParams(), _instances);
  _material->instance_base_colors = _instances.colours;
  _material->instance_emission_colors.clear();
  for (const glm::vec4& c : _instances.colours) _material->instance_emission_colors.emplace_back(glm::vec3(c) * kEmission);
  // Reset every frame. Otherwise the one-ball case below would leave its colours in the material
  // after the grid grows again.
  _material->base_color_factor = kMaterialColour;
  _material->emissive_factor = glm::vec3(0.0f);
  _node->matrices = _instances.matrices;
  // The node's matrices are already cleared. Returning here also skips the render-track update and
  // the draw.
  if (_instances.matrices.empty()) return;  // no balls: the node draws nothing
  // One ball is drawn without instancing, with the material's own colours: give it the
  // ball's colours so that it looks as it would among others.
  if (_instances.matrices.size() == 1) {
    _material->base_color_factor = _instances.colours.front();
    _material->emissive_factor = _material->instance_emission_colors.front();
  }

  // Exposure, ambient light and the glow's taps, scale and strength follow the shared
  // render tracks, as in the other 3D scenes.
  _objects.UpdateSyncParameters(1.0f, _music);
  _objects.settings.shadows = false;
  // Shadows are switched off for every light on every frame, including lights added after Init.
  for (const std::shared_ptr<Light>& light : _objects.scene.lights) light->castShadows = false;
  _objects.settings.glow = true;
  _objects.DrawSceneGraph();
}

std::unique_ptr<Scene> CreatePzBalls() { return std::make_unique<PzBalls>(); }
