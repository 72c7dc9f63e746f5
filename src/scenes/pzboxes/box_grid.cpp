/*
 * BoxGridScene reads its 18 prefixed tracks every frame into BoxGridParams. LayoutBoxGrid turns
 * those into sized, coloured, offset boxes, and AppendBox expands each box into 24 quad vertices
 * held in CPU arrays. UpdateGrid uploads those arrays and draws them in one or two passes. Draw
 * clears both arrays before calling UpdateGrid, so each frame holds only that frame's boxes. Init
 * must run first to create the shader program and open the tracks.
 */
#include "scenes/pzboxes/box_grid.h"

#include <GL/glew.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "util/easydraw/easydraw.h"
#include "util/gl_state.h"
#include "util/music/music.h"
#include "util/saturate.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"

const std::vector<TrackDefault>& BoxGridTrackSuffixes() {
  static const std::vector<TrackDefault> table = {
      {"Col1H", 0.2f},  {"Col1S", 0.2f},   {"Col1L", 0.5f},      {"Col1A", 0.5f},
      {"Col2H", 0.8f},  {"Col2S", 0.5f},   {"Col2L", 0.5f},      {"Col2A", 0.5f},
      {"Width1", 1.0f}, {"Height1", 1.0f}, {"Depth1", 10.0f},    {"Width2", 5.0f},
      {"Height2", 5.0f}, {"Depth2", 50.0f}, {"WidthSpace", 5.0f}, {"HeightSpace", 5.0f},
      {"WidthCount", 2.0f}, {"HeightCount", 2.0f}};
  return table;
}

// Ceiling, then clamp to 0..256: a track of 2.0 gives 2, 2.01 gives 3, -1 gives 0.
int BoxGridCount(float count_track) {
  return SaturatingClamp<int>(std::ceil(count_track), 0, kMaxBoxGridSide);
}

std::vector<GridBox> LayoutBoxGrid(const BoxGridParams& p) {
  const int cols = BoxGridCount(p.width_count);
  const int rows = BoxGridCount(p.height_count);
  std::vector<GridBox> boxes;
  if (cols <= 0 || rows <= 0) return boxes;
  boxes.reserve(static_cast<size_t>(cols) * rows);
  // A single box has no diagonal to blend along: it keeps the first setting.
  const int steps = cols + rows - 2;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const float t = steps > 0 ? static_cast<float>(i + j) / static_cast<float>(steps) : 0.0f;
      GridBox box;
      box.size = (1.0f - t) * p.size1 + t * p.size2;
      box.colour = (1.0f - t) * p.colour1 + t * p.colour2;
      // The offset uses this box's own blended size, so gaps grow along the diagonal. Column 2
      // with size.x 3 and space 5 sits at x = 16. The first box is centred on the origin, and the
      // grid extends into +x and +y.
      box.offset = glm::vec3(static_cast<float>(j) * (p.width_space + box.size.x),
                             static_cast<float>(i) * (p.height_space + box.size.y), 0.0f);
      boxes.push_back(box);
    }
  }
  return boxes;
}

void AppendBox(std::vector<float>& positions, std::vector<float>& colours, const glm::vec3& size,
               const glm::vec4& colour, const glm::mat4& transform) {
  // The corner table holds ±1, so half extents make the box exactly size wide.
  const float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
  // Signs of (x, y, z) per vertex: bottom, front, back, right, left, top.
  static const signed char kCorners[24][3] = {
      {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},  {-1, -1, 1},  // bottom
      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},   {-1, 1, 1},   // front
      {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},  {1, -1, -1},  // back
      {1, -1, -1},  {1, 1, -1},  {1, 1, 1},   {1, -1, 1},   // right
      {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},  {-1, 1, -1},  // left
      {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},   {1, 1, -1}};  // top
  // Marks where this box starts, so only its own vertices are transformed below.
  const size_t first = positions.size();
  for (const auto& c : kCorners) {
    positions.push_back(c[0] * hx);
    positions.push_back(c[1] * hy);
    positions.push_back(c[2] * hz);
  }
  // Each appended vertex is transformed in place, three floats at a time.
  for (size_t i = first; i < positions.size(); i += 3) transform_vec3(transform, positions, i);
  // Four floats per vertex keep colours aligned with positions: 96 colour floats for every 72
  // position floats.
  for (int v = 0; v < 24; ++v) {
    colours.push_back(colour.r);
    colours.push_back(colour.g);
    colours.push_back(colour.b);
    colours.push_back(colour.a);
  }
}

BoxGridScene::BoxGridScene(const BoxGridVariant& variant) : _variant(variant) {}

BoxGridScene::~BoxGridScene() = default;

// For example, "pzbx" + "Width1" gives "pzbxWidth1".
std::string BoxGridScene::Track(const char* suffix) const {
  return std::string(_variant.prefix) + suffix;
}

void BoxGridScene::Init() {
  _program = std::make_unique<ShaderProgram>(DefaultVertexColor3DConstructor(_variant.program_name));
  OpenTrackTable(*_music, _variant.prefix, BoxGridTrackSuffixes());
  _camera.LookAt(glm::vec3(15.0f, 7.5f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  _camera.SetYfov(57.3302f);
  _camera.SetNearFar(0.00001f, 500.0f);
}

BoxGridParams BoxGridScene::ReadParams() const {
  const Music& m = *_music;
  auto v = [&](const char* suffix) { return m.get_sync_value(Track(suffix)); };
  BoxGridParams p;
  // The H, S and L tracks go to the shader as red, green and blue as they are.
  p.colour1 = glm::vec4(v("Col1H"), v("Col1S"), v("Col1L"), v("Col1A"));
  p.colour2 = glm::vec4(v("Col2H"), v("Col2S"), v("Col2L"), v("Col2A"));
  p.size1 = glm::vec3(v("Width1"), v("Height1"), v("Depth1"));
  p.size2 = glm::vec3(v("Width2"), v("Height2"), v("Depth2"));
  p.width_count = v("WidthCount");
  p.height_count = v("HeightCount");
  p.width_space = v("WidthSpace");
  p.height_space = v("HeightSpace");
  return p;
}

void BoxGridScene::Draw() {
  _camera.Update(_keyboard, _frame_info, 15.0f, _music);
  // The projection follows the current viewport on every frame, not only on Reshape.
  _camera.Reshape(_width, _height, _aspect);

  _program->Use();
  _program->SetUniformMat4("ProjectionMatrix", glm::value_ptr(_camera.projection));
  // Camera shake is applied as an extra translation of the view.
  const glm::mat4 model_view = glm::translate(_camera.view, _camera.shake);
  _program->SetUniformMat4("ModelViewMatrix", glm::value_ptr(model_view));

  UseAdditiveSpriteState(true);

  // UpdateGrid and AddBox only append, so without this each frame would redraw every earlier
  // frame's boxes too.
  _colours.clear();
  _positions.clear();
  UpdateGrid();
}

void BoxGridScene::AddBox(const glm::vec3& size, const glm::vec4& colour, const glm::mat4& transform) {
  AppendBox(_positions, _colours, size, colour, transform);
}

void BoxGridScene::UpdateGrid() {
  for (const GridBox& box : LayoutBoxGrid(ReadParams())) {
    AddBox(box.size, box.colour, glm::translate(glm::mat4(1.0f), box.offset));
  }
  // Uploaded only after every box has been appended, so one draw covers the whole grid.
  _boxes.SetAttribute(VertexAttribColor, 4, static_cast<uint32_t>(_colours.size()), _colours.data(), 0);
  _boxes.SetAttribute(VertexAttribPosition, 3, static_cast<uint32_t>(_positions.size()),
                      _positions.data(), 0);
  _boxes.SetIndices(0, nullptr);

  // Counts the draw calls issued this frame, reported by PassesDrawn.
  _passes = 0;
  // The outline pass draws the same quads again as 2-pixel lines over the filled pass. Polygon
  // mode is returned to fill so that later drawing is filled.
  if (_variant.outlines) {
    glLineWidth(2.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    _boxes.Draw(GL_QUADS);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    _boxes.Draw(GL_QUADS);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    _passes = 2;
  } else {
    _boxes.Draw(GL_QUADS);
    _passes = 1;
  }
}
