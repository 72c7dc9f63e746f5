/*
 * Each frame, PzGlowShapes builds four rings of eight square elements from the pzgs sync tracks
 * and draws them as triangles in one call. Each element is a flat square frame plus a tube
 * extruded from it. GlowElementTransform places each element on its ring and spins it by a phase
 * derived from the Rot tracks. Every element's vertices are coloured by a vertical gradient
 * between two HSL colours. BuildShapes must set _gradient before any AddShape call, because
 * AddEdge and AddEdgeWithProtrusion read it. Draw clears both vertex arrays first, so each frame
 * draws only its own shapes.
 */
#include "scenes/pzglowshapes/pzglowshapes.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "scenes/scene_classes.h"
#include "util/color/color.h"
#include "util/easydraw/easydraw.h"
#include "util/gl_state.h"
#include "util/music/music.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

constexpr float kPi = 3.14159265358979f;

const char* const kPrefix = "pzgs";

// A point in an element's own plane, before its transform.
struct Corner {
  float x, y;
};

// Gradient from the lowest to the highest world y of the vertices appended since
// `first` (3 floats each). An element flat in y (size 0) takes the top colour.
void ShadeAppended(const std::vector<float>& positions, std::vector<float>& colours, size_t first,
                   const GlowGradient& g) {
  float lowest = 99999.0f, highest = -99999.0f;
  // Only the vertices from first onward are scanned, so each edge or tube gets a gradient over its
  // own height, not the whole frame's.
  for (size_t i = first; i < positions.size(); i += 3) {
    lowest = std::min(lowest, positions[i + 1]);
    highest = std::max(highest, positions[i + 1]);
  }
  const float span = highest - lowest;
  for (size_t i = first; i < positions.size(); i += 3) {
    // Example: lowest -2, highest 2, vertex y 1 gives t = 0.75, three quarters of the way to the
    // top colour.
    const float t = span > 0.0f ? (positions[i + 1] - lowest) / span : 1.0f;
    const glm::vec4 c = (1.0f - t) * g.bottom + t * g.top;
    // One RGBA per vertex in the same order as the positions, so both arrays stay aligned.
    colours.insert(colours.end(), {c.r, c.g, c.b, c.a});
  }
}

void PushVertex(std::vector<float>& positions, float x, float y, float z) {
  positions.insert(positions.end(), {x, y, z});
}

// The two face triangles of each side, in the order left, bottom, right, top.
void PushSideFace(std::vector<float>& p, int side, float o, float i, float z) {
  // Each side is a trapezoid between the outer square (half size o) and the inner square (half
  // size i), split into two triangles of three vertices each.
  switch (side) {
    case 0:  // left
      PushVertex(p, -o, -o, z), PushVertex(p, -i, i, z), PushVertex(p, -o, o, z);
      PushVertex(p, -o, -o, z), PushVertex(p, -i, -i, z), PushVertex(p, -i, i, z);
      break;
    case 1:  // bottom
      PushVertex(p, -o, -o, z), PushVertex(p, o, -o, z), PushVertex(p, i, -i, z);
      PushVertex(p, -o, -o, z), PushVertex(p, i, -i, z), PushVertex(p, -i, -i, z);
      break;
    case 2:  // right
      PushVertex(p, o, -o, z), PushVertex(p, o, o, z), PushVertex(p, i, i, z);
      PushVertex(p, o, -o, z), PushVertex(p, i, i, z), PushVertex(p, i, -i, z);
      break;
    default:  // top
      PushVertex(p, -o, o, z), PushVertex(p, i, i, z), PushVertex(p, o, o, z);
      PushVertex(p, -o, o, z), PushVertex(p, -i, i, z), PushVertex(p, i, i, z);
      break;
  }
}

// A wall from edge a-b at z = 0 back to z = -depth (in the tube's own frame).
void PushWall(std::vector<float>& p, Corner a, Corner b, float depth) {
  // Two triangles, a0-b0-b' and a0-b'-a', where primes are at z = -depth.
  PushVertex(p, a.x, a.y, 0), PushVertex(p, b.x, b.y, 0), PushVertex(p, b.x, b.y, -depth);
  PushVertex(p, a.x, a.y, 0), PushVertex(p, b.x, b.y, -depth), PushVertex(p, a.x, a.y, -depth);
}

}  // namespace

const std::vector<TrackDefault>& GlowShapesTrackSuffixes() {
  static const std::vector<TrackDefault> table = {
      {"Col1H", 0.2f},   {"Col1S", 0.2f},   {"Col1L", 0.5f},   {"Col1A", 0.5f},
      {"Col2H", 0.8f},   {"Col2S", 0.5f},   {"Col2L", 0.5f},   {"Col2A", 0.5f},
      {"Rot", 0.0f},     {"RotMod1", 0.0f}, {"RotMod2", 0.0f}, {"RotMod3", 0.0f},
      {"ProtLength", 0.0f}, {"Radius1", 4.0f}, {"Radius2", 2.0f}, {"Offset1", 0.0f},
      {"Offset2", 3.0f}, {"Offset3", -3.0f}, {"Size", 2.0f},   {"Border", 0.2f}};
  return table;
}

// phase(x) = 0.5(sin(x - π/2) + 1) = 0.5(1 - cos x), which stays within 0..1. It is 0 at x = 0 and
// 1 at x = π, so Rot 4 gives the first ring phase 1. The divisors 4, 6, 7 and 15 make the rings
// cycle at different rates. With all tracks at 0, every phase is 0.
std::array<float, 4> GlowRingPhases(float rot, float m1, float m2, float m3) {
  auto phase = [](float x) { return 0.5f * (std::sin(x - kPi / 2.0f) + 1.0f); };
  return {phase(rot * kPi / 4.0f), phase((m1 + rot) * kPi / 6.0f), phase((m2 + rot) * kPi / 7.0f),
          phase((m3 + rot) * kPi / 15.0f)};
}

// Steps in order: move to the ring centre, turn by the angle about y, step out by radius along the
// turned x axis, then spin in the element's plane by phase x π. Phase 1 is a half turn.
glm::mat4 GlowElementTransform(const glm::vec3& centre, float radius, float angle_degrees, float phase) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), centre);
  m = glm::rotate(m, glm::radians(angle_degrees), glm::vec3(0.0f, 1.0f, 0.0f));
  m = glm::translate(m, glm::vec3(radius, 0.0f, 0.0f));
  return glm::rotate(m, phase * kPi, glm::vec3(0.0f, 0.0f, 1.0f));
}

void AppendGlowEdge(std::vector<float>& positions, std::vector<float>& colours, float o, float border,
                    const glm::mat4& transform, const GlowGradient& gradient) {
  // o is a half extent, so Size 2 gives a square 4 units wide. Border 0.2 then puts the inner edge
  // at 1.8.
  const float i = o - border;
  const size_t first = positions.size();
  // Four sides of six vertices: 24 vertices per frame.
  for (int side = 0; side < 4; ++side) PushSideFace(positions, side, o, i, 0.0f);
  for (size_t v = first; v < positions.size(); v += 3) transform_vec3(transform, positions, v);
  ShadeAppended(positions, colours, first, gradient);
}

void AppendGlowTube(std::vector<float>& positions, std::vector<float>& colours, float o, float border,
                    const glm::mat4& transform, float length, const GlowGradient& gradient) {
  const float i = o - border;
  // Each pair is one side's edge, in PushSideFace's order: left, bottom, right, top.
  const Corner outer[4][2] = {{{-o, -o}, {-o, o}}, {{-o, -o}, {o, -o}}, {{o, -o}, {o, o}}, {{-o, o}, {o, o}}};
  const Corner inner[4][2] = {{{-i, -i}, {-i, i}}, {{-i, -i}, {i, -i}}, {{i, -i}, {i, i}}, {{-i, i}, {i, i}}};
  const size_t first = positions.size();
  // Per side: face, outer wall and inner wall, six vertices each. That makes 72 vertices per tube.
  for (int side = 0; side < 4; ++side) {
    PushSideFace(positions, side, o, i, 0.0f);
    PushWall(positions, outer[side][0], outer[side][1], length);
    PushWall(positions, inner[side][0], inner[side][1], length);
  }
  // The tube's face sits at z = length of the element and its walls reach back to the
  // element's own plane.
  const glm::mat4 tube = glm::translate(transform, glm::vec3(0.0f, 0.0f, length));
  for (size_t v = first; v < positions.size(); v += 3) transform_vec3(tube, positions, v);
  ShadeAppended(positions, colours, first, gradient);
}

PzGlowShapes::PzGlowShapes() = default;
PzGlowShapes::~PzGlowShapes() = default;

void PzGlowShapes::Init() {
  _program = std::make_unique<ShaderProgram>(DefaultVertexColor3DConstructor("GlowShapesColor3d"));
  OpenTrackTable(*_music, kPrefix, GlowShapesTrackSuffixes());
  _camera.LookAt(glm::vec3(15.0f, 7.5f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  _camera.SetYfov(57.3302f);
  _camera.SetNearFar(0.00001f, 500.0f);
}

void PzGlowShapes::Draw() {
  // Only the projection is refreshed here. The view set in Init is used as is, apart from shake.
  _camera.Reshape(_width, _height, _aspect);
  _program->Use();
  _program->SetUniformMat4("ProjectionMatrix", glm::value_ptr(_camera.projection));
  const glm::mat4 model_view = glm::translate(_camera.view, _camera.shake);
  _program->SetUniformMat4("ModelViewMatrix", glm::value_ptr(model_view));

  UseAdditiveSpriteState(false);

  _colours.clear();
  _positions.clear();
  BuildShapes();
}

GlowGradient PzGlowShapes::ReadGradient() const {
  auto v = [this](const char* suffix) { return _music->get_sync_value(std::string(kPrefix) + suffix); };
  const glm::vec3 rgb1 = HslToRgb(glm::vec3(v("Col1H"), v("Col1S"), v("Col1L")));
  const glm::vec3 rgb2 = HslToRgb(glm::vec3(v("Col2H"), v("Col2S"), v("Col2L")));
  return GlowGradient{glm::vec4(rgb1, v("Col1A")), glm::vec4(rgb2, v("Col2A"))};
}

void PzGlowShapes::BuildShapes() {
  auto v = [this](const char* suffix) { return _music->get_sync_value(std::string(kPrefix) + suffix); };
  // Tracks are read every frame, so keyed changes show at once.
  const float rot = v("Rot");
  const std::array<float, 4> phase = GlowRingPhases(rot, v("RotMod1"), v("RotMod2"), v("RotMod3"));
  const float radius1 = v("Radius1"), radius2 = v("Radius2");
  const float offset1 = v("Offset1"), offset2 = v("Offset2"), offset3 = v("Offset3");
  _gradient = ReadGradient();

  // The fourth ring shares the first ring's height (offset1) but uses radius2 and its own phase.
  AddShape(glm::vec3(0.0f, offset1, 0.0f), radius1, phase[0]);
  AddShape(glm::vec3(0.0f, offset2, 0.0f), radius2, phase[1]);
  AddShape(glm::vec3(0.0f, offset3, 0.0f), radius2, phase[2]);
  AddShape(glm::vec3(0.0f, offset1, 0.0f), radius2, phase[3]);

  // Uploaded once every ring has been appended.
  _shapes.SetAttribute(VertexAttribColor, 4, static_cast<uint32_t>(_colours.size()), _colours.data(), 0);
  _shapes.SetAttribute(VertexAttribPosition, 3, static_cast<uint32_t>(_positions.size()),
                       _positions.data(), 0);
  _shapes.SetIndices(0, nullptr);
  // Eight elements of 24 + 72 vertices give 768 per ring and 3072 per frame.
  _shapes.Draw(GL_TRIANGLES);
}

void PzGlowShapes::AddShape(const glm::vec3& centre, float radius, float phase) {
  auto v = [this](const char* suffix) { return _music->get_sync_value(std::string(kPrefix) + suffix); };
  // Size, Border and ProtLength are shared by all four rings but read once per ring.
  const float size = v("Size"), border = v("Border"), length = v("ProtLength");
  // Eight elements at 0, 45, ..., 315 degrees. These multiples of 45 are exact in float, so the
  // loop stops after eight.
  for (float angle = 0.0f; angle < 360.0f; angle += 45.0f) {
    const glm::mat4 m = GlowElementTransform(centre, radius, angle, phase);
    // Frame and tube use the same transform. With ProtLength 0 the tube's face lies on the frame
    // and its walls have no depth.
    AddEdge(size, border, m);
    AddEdgeWithProtrusion(size, border, m, length);
  }
}

void PzGlowShapes::AddEdge(float half_size, float border, const glm::mat4& transform) {
  AppendGlowEdge(_positions, _colours, half_size, border, transform, _gradient);
}

void PzGlowShapes::AddEdgeWithProtrusion(float half_size, float border, const glm::mat4& transform,
                                         float length) {
  AppendGlowTube(_positions, _colours, half_size, border, transform, length, _gradient);
}

std::unique_ptr<Scene> CreatePzGlowShapes() { return std::make_unique<PzGlowShapes>(); }
