// The glowing box grid shared by PzBoxes and Murrow22: a flat grid of translucent boxes
// whose size and colour blend along the grid's diagonal from one setting to another, all
// read from sync tracks every frame. The two scenes differ only in their program name,
// their track prefix and whether the box edges are drawn again as outlines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "scenes/scene.h"
#include "util/music/track_table.h"
#include "util/camera/camera.h"
#include "util/easydraw/easydrawcustom.h"

class ShaderProgram;

// The track values a grid is built from.
struct BoxGridParams {
  glm::vec4 colour1{0.2f, 0.2f, 0.5f, 0.5f};
  glm::vec4 colour2{0.8f, 0.5f, 0.5f, 0.5f};
  glm::vec3 size1{1.0f, 1.0f, 10.0f};
  glm::vec3 size2{5.0f, 5.0f, 50.0f};
  float width_space = 5.0f;
  float height_space = 5.0f;
  float width_count = 2.0f;   // columns: its ceiling
  float height_count = 2.0f;  // rows: its ceiling
};

struct GridBox {
  glm::vec3 size;
  glm::vec4 colour;
  glm::vec3 offset;  // translation of the box centre
};

// More columns or rows than this are not drawn: a keyed count can never ask for more
// vertices than memory holds.
inline constexpr int kMaxBoxGridSide = 256;

// Columns (or rows) for a count track: its ceiling, saturated, 0 for NaN and for counts
// of 0 or below, at most kMaxBoxGridSide.
int BoxGridCount(float count_track);

// The boxes row by row, columns inner. The blend factor runs from 0 at the first box to
// 1 at the last along the anti-diagonals; a grid of one box takes the first setting.
std::vector<GridBox> LayoutBoxGrid(const BoxGridParams& params);

// Appends 24 vertices (six quads: bottom, front, back, right, left, top) of a box of the
// given full extents, transformed as points, and one colour per vertex.
void AppendBox(std::vector<float>& positions, std::vector<float>& colours, const glm::vec3& size,
               const glm::vec4& colour, const glm::mat4& transform);

struct BoxGridVariant {
  const char* program_name;
  const char* prefix;
  bool outlines;  // a second pass of 2-pixel edges in the same colours
};

class BoxGridScene : public Scene {
 public:
  explicit BoxGridScene(const BoxGridVariant& variant);
  ~BoxGridScene() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override { Reshape2D(width, height); }

  // Reads the tracks, builds every box and draws them.
  void UpdateGrid();
  void AddBox(const glm::vec3& size, const glm::vec4& colour, const glm::mat4& transform);

  BoxGridParams ReadParams() const;
  // Draw calls the last frame issued (one per pass).
  int PassesDrawn() const { return _passes; }
  size_t VertexCount() const { return _positions.size() / 3; }
  const std::vector<float>& Positions() const { return _positions; }
  const std::vector<float>& Colours() const { return _colours; }

 private:
  std::string Track(const char* suffix) const;

  BoxGridVariant _variant;
  Camera _camera;
  VertexAttributeSet _boxes;
  std::unique_ptr<ShaderProgram> _program;
  std::vector<float> _colours;
  std::vector<float> _positions;
  int _passes = 0;
};

// Suffixes and defaults of the 18 tracks, in the order Init opens them.
const std::vector<TrackDefault>& BoxGridTrackSuffixes();

class PzBoxes : public BoxGridScene {
 public:
  PzBoxes() : BoxGridScene(BoxGridVariant{"PzBoxesColor3d", "pzbx", false}) {}
};

class Murrow22 : public BoxGridScene {
 public:
  Murrow22() : BoxGridScene(BoxGridVariant{"Murrow22Color3d", "mfx1", true}) {}
};
