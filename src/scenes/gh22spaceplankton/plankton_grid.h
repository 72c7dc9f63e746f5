// The space-plankton lattice: 201 rows of 78 crosses of two sticks, opened from the
// centre line behind a front that moves along the rows. A pure function of the track
// values; the scene hands the result to its instanced stick node.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace plankton {

inline constexpr int kRows = 201;     // t = 0, 0.5, ..., 100
inline constexpr int kColumns = 78;   // x = -19.5, -19, ..., 19
inline constexpr size_t kInstances = size_t(kRows) * kColumns * 2;
// The box every stick is drawn with (centred on its origin), and the radius of the
// sphere around it.
inline constexpr float kStickLength = 0.5f;
inline constexpr float kStickThickness = 0.1f;
inline constexpr float kStickRadius = 0.2598076f;  // half the box's diagonal

struct GridParams {
  float progress = 0.0f;   // "gridProgress"
  float x_mul = 0.2f;      // "gridXMul"
  float y_mul = 3.0f;      // "gridYMul"
  float pow = 1.1f;        // "gridPow"
  float split = 1.4f;      // "gridSplit"
  float drift = 10.0f;     // "gridDrift"
  glm::vec3 rgb{1.0f};     // colour of the sticks
  float alpha = 0.8f;      // "gridA"
  float emission = 0.2f;   // "gridEmission"
  float bounds = 1.0f;     // "gridBounds"
  float falloff = 2.0f;    // "gridFalloff"
  float variance = 2.0f;   // "gridVariance" (x 0.1 inside)
  float angle = 0.0f;      // "gridAngle", hundredths of a degree per row
  float up_angle = 0.0f;   // "gridUpAngle"
  glm::vec3 offset{0.0f};  // "gridOffsetX/Y/Z"
};

struct GridInstances {
  std::vector<glm::mat4> matrices;
  std::vector<glm::vec4> colors;
  std::vector<glm::vec3> emission;
};

// Width of the opening of a row rem units behind the front: x_mul x log base `pow` of
// rem. Minus infinity where nothing opens: at or ahead of the front, and for a base
// that is not a usable logarithm base (1, zero, negative, NaN). Never NaN.
float OpeningWidth(float rem, float x_mul, float pow);

// Opacity of an intact stick w away from the opening: alpha - w^falloff / bounds,
// clamped to 0..1. A negative distance counts as 0, a zero bound makes every stick
// beyond the edge vanish; never NaN.
float IntactAlpha(float alpha, float w, float falloff, float bounds);

// Fills all kInstances entries; the vectors are resized in place, so a caller that
// keeps them allocates only on the first call.
void UpdateGrid(const GridParams& params, GridInstances& out);

// Widens [min, max] by every point of `points` under every product parent x local, the
// product and the transform computed as the scene graph's bounding box computes them.
void ExtendBounds(const std::vector<glm::mat4>& parents, const std::vector<glm::mat4>& locals,
                  const std::vector<glm::vec3>& points, glm::vec3& min, glm::vec3& max);

// The instances of `all` that can change a pixel, in their order, into `out` (resized
// in place). The sticks are blended additively, so a stick adds nothing when it lies
// wholly outside the view of `clip` (projection x view) or when neither of its passes
// adds anything: the glow pass adds its emission, the colour pass adds its colour
// weighted by alpha when `alpha_weighted` (source factor GL_SRC_ALPHA), else in full.
// A node with a single matrix is drawn without per-instance colours, so fewer than two
// kept are filled up with dropped ones (which add nothing) as long as there are any.
// Returns how many of `out` were kept for showing.
size_t SelectShown(const GridInstances& all, const glm::mat4& clip, bool alpha_weighted,
                   GridInstances& out);

}  // namespace plankton
