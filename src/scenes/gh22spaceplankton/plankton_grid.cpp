/*
 * Computes the lattice's per-instance matrices and colours and picks the ones worth drawing.
 * UpdateGrid walks the rows, each half a unit further along a frame that turns and tilts per row;
 * behind the progress front a row opens from its centre by a width set by the log of its distance
 * behind the front, freed sticks are pushed aside and lifted, and intact ones fade with their
 * distance from the opening. ExtendBounds and SelectShown then work on those arrays for bounds and
 * view culling.
 */
#include "scenes/gh22spaceplankton/plankton_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace plankton {

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
// An opening wider than this changes nothing more: the lattice is 39 units wide.
constexpr float kMaxWidth = 1.0e4f;
// A hundredth of a degree in radians; the angle tracks are given in these units.
constexpr float kHundredthDegree = 0.00017453292f;
}  // namespace

float OpeningWidth(float rem, float x_mul, float pow) {
  // Rows the front has not reached get minus infinity, so no column is freed.
  if (!(rem > 0.0f)) return -kInf;
  const float log_base = std::log(pow);
  if (!(pow > 0.0f) || log_base == 0.0f || !std::isfinite(log_base)) return -kInf;
  // Log to base pow of rem, times x_mul: with pow 1.1 and x_mul 0.2, rem 8 gives about 4.36, and
  // any rem below 1 gives a negative width.
  const float r = std::log(rem) / log_base * x_mul;
  if (std::isnan(r)) return -kInf;
  return std::min(r, kMaxWidth);
}

float IntactAlpha(float alpha, float w, float falloff, float bounds) {
  const float fade_base = std::max(w, 0.0f);  // NaN becomes 0 too
  const float powered = std::pow(fade_base, falloff);
  float fade;
  // A zero bounds makes any positive fade remove the stick completely.
  if (bounds == 0.0f) {
    fade = powered > 0.0f ? kInf : 0.0f;
  } else {
    fade = powered / bounds;
  }
  // E.g. alpha 0.8, falloff 2, bounds 1: w 0.5 gives 0.55, and any w above about 0.89 gives 0.
  const float a = alpha - fade;
  if (std::isnan(a)) return 0.0f;
  return std::clamp(a, 0.0f, 1.0f);
}

void UpdateGrid(const GridParams& p, GridInstances& out) {
  out.matrices.resize(kInstances);
  out.colors.resize(kInstances);
  out.emission.resize(kInstances);

  const glm::vec3 glow = p.rgb * p.emission;
  const float var = p.variance * 0.1f;
  const float turn = p.angle * kHundredthDegree;
  const float tilt = p.up_angle * kHundredthDegree;
  const float visible_alpha = std::clamp(std::isnan(p.alpha) ? 0.0f : p.alpha, 0.0f, 1.0f);

  glm::mat4 frame = glm::translate(glm::mat4(1.0f), p.offset);
  for (int row = 0; row < kRows; ++row) {
    const float t = 0.5f * float(row);
    // E.g. progress 10: row 4 (t = 2) is 8 behind the front, and rows at t >= 10 get 0.
    const float rem = t < p.progress ? p.progress - t : 0.0f;
    const float r = OpeningWidth(rem, p.x_mul, p.pow);
    const float k = t * t * 0.13f;
    const float tp = t - p.progress;
    // Adds between 0 and variance/10 to the fade distance, varying by row.
    const float shimmer = (std::sin(k) + 1.0f) * 0.5f * var;

    for (int col = 0; col < kColumns; ++col) {
      const float x = -19.5f + 0.5f * float(col);
      const float ax = std::fabs(x);
      // Two instances per cell, the second crossed a quarter turn about y.
      const size_t i = size_t(row) * kColumns * 2 + size_t(col) * 2;

      const bool freed = ax <= r;
      if (freed) {
        out.colors[i] = out.colors[i + 1] = glm::vec4(p.rgb, visible_alpha);
        out.emission[i] = out.emission[i + 1] = glow;
      } else {
        // Distance outside the opening, or how far the row lies ahead of the front if that is
        // larger; rows with r at minus infinity get an infinite w and so fade out entirely for a
        // positive falloff.
        const float w = shimmer + std::max(ax - r, tp);
        out.colors[i] = out.colors[i + 1] =
            glm::vec4(p.rgb, IntactAlpha(p.alpha, w, p.falloff, p.bounds));
        out.emission[i] = out.emission[i + 1] = glm::vec3(0.0f);
      }

      const float sign = x >= 0.0f ? 1.0f : -1.0f;
      float drift = 0.0f, c = 0.0f;
      const bool inside = ax < r;
      if (freed) {
        // An opening of no width (or the edge itself) has nothing to push aside; this
        // also keeps 0/0 out of the spread factor.
        const float spread = r > 0.0f ? ax / r * p.split + (1.0f - p.split) : 1.0f - p.split;
        c = (r - ax) * spread;
        if (inside) drift = std::sin(t) * rem * p.drift * 0.001f;
      }
      const float push = c * sign;
      const float lift = std::fabs(c);

      const float wobble_x = std::cos(x * 0.9f - t * 1.3f) * 0.5f + 1.0f;
      const float wobble_y = (std::sin(x * 9.2f - t * 3.7f) * 0.5f + 1.0f) * p.y_mul;
      // Intact and edge sticks get angle 0, so only opened sticks tumble.
      const float angle1 = inside ? x * 3.7f + rem * 0.13f : 0.0f;
      const glm::vec3 axis1(std::sin(x), std::sin(x * 187.3f), std::cos(x * 13.7f));
      out.matrices[i] =
          glm::rotate(glm::translate(frame, glm::vec3(push * wobble_x + x - drift,
                                                      lift * wobble_y, 0.0f)),
                      angle1, axis1);

      const float wobble = std::sin(x + t) * 0.7f + 1.0f;
      const float wobble_y2 = (std::cos(x * 6.3f + t * 2.1f) * 0.5f + 1.0f) * p.y_mul;
      const float angle2 = inside ? x * 9.7f + rem * 0.11f : 0.0f;
      const glm::vec3 axis2(std::cos(x * 9.1f), std::sin(x * -17.3f), std::sin(x * -3.7f));
      glm::mat4 m2 = glm::translate(frame, glm::vec3(push * wobble + x - drift,
                                                     lift * wobble_y2, 0.0f));
      m2 = glm::rotate(m2, 1.5707964f, glm::vec3(0.0f, 1.0f, 0.0f));
      out.matrices[i + 1] = glm::rotate(m2, angle2, axis2);
    }
    // Applied after the row, so each row sits half a unit further along the frame's z, turned and
    // tilted relative to the one before; with both angles 0 the rows are parallel.
    frame = glm::rotate(frame, turn, glm::vec3(0.0f, 1.0f, 0.0f));
    frame = glm::rotate(frame, tilt, glm::vec3(1.0f, 0.0f, 0.0f));
    frame = glm::translate(frame, glm::vec3(0.0f, 0.0f, 0.5f));
  }
}

void ExtendBounds(const std::vector<glm::mat4>& parents, const std::vector<glm::mat4>& locals,
                  const std::vector<glm::vec3>& points, glm::vec3& min, glm::vec3& max) {
  // Costs parents x locals x points transforms; empty inputs leave min and max as they are.
  if (points.empty()) return;
  for (const glm::mat4& parent : parents) {
    for (const glm::mat4& local : locals) {
      const glm::mat4 world = parent * local;
      for (const glm::vec3& point : points) {
        const glm::vec3 t = glm::vec3(world * glm::vec4(point, 1.0f));
        min = glm::min(min, t);
        max = glm::max(max, t);
      }
    }
  }
}

namespace {

// The six planes of the view volume of `clip`, normalised, pointing inwards; a plane
// that cannot be normalised is left out (zero), so that it culls nothing.
std::array<glm::vec4, 6> ViewPlanes(const glm::mat4& clip) {
  const glm::vec4 row0(clip[0][0], clip[1][0], clip[2][0], clip[3][0]);
  const glm::vec4 row1(clip[0][1], clip[1][1], clip[2][1], clip[3][1]);
  const glm::vec4 row2(clip[0][2], clip[1][2], clip[2][2], clip[3][2]);
  const glm::vec4 row3(clip[0][3], clip[1][3], clip[2][3], clip[3][3]);
  // Left, right, bottom, top, near and far planes as sums and differences of the fourth row with
  // the others; the rows are gathered across columns since glm indexes column first.
  std::array<glm::vec4, 6> planes = {row3 + row0, row3 - row0, row3 + row1,
                                     row3 - row1, row3 + row2, row3 - row2};
  for (glm::vec4& p : planes) {
    const float length = glm::length(glm::vec3(p));
    p = length > 0.0f && std::isfinite(length) ? p / length : glm::vec4(0.0f);
  }
  return planes;
}

bool OutsideView(const std::array<glm::vec4, 6>& planes, const glm::mat4& m) {
  const glm::vec3 centre(m[3]);
  const float scale = std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                                glm::length(glm::vec3(m[2]))});
  // A sphere around the stick scaled by its largest axis; it is culled only when it lies wholly
  // behind one plane.
  const float radius = kStickRadius * scale;
  for (const glm::vec4& p : planes) {
    // NaN compares false: a stick of undefined place is kept.
    if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return true;
  }
  return false;
}

}  // namespace

size_t SelectShown(const GridInstances& all, const glm::mat4& clip, bool alpha_weighted,
                   GridInstances& out) {
  const size_t n = std::min({all.matrices.size(), all.colors.size(), all.emission.size()});
  out.matrices.clear();
  out.colors.clear();
  out.emission.clear();
  const std::array<glm::vec4, 6> planes = ViewPlanes(clip);
  const auto shows = [&](size_t i) {
    const bool adds_glow = all.emission[i] != glm::vec3(0.0f);
    // Under alpha-weighted blending a stick of alpha 0 adds no colour; a NaN alpha counts as
    // adding.
    const bool adds_colour = !alpha_weighted || !(all.colors[i].a <= 0.0f);
    return (adds_glow || adds_colour) && !OutsideView(planes, all.matrices[i]);
  };
  const auto take = [&](size_t i) {
    out.matrices.push_back(all.matrices[i]);
    out.colors.push_back(all.colors[i]);
    out.emission.push_back(all.emission[i]);
  };
  for (size_t i = 0; i < n; ++i)
    if (shows(i)) take(i);
  const size_t shown = out.matrices.size();
  // Pads out to at least two instances, or all n if fewer, from those that add nothing or lie
  // outside the view; the return value counts only the truly shown ones.
  for (size_t i = 0; i < n && out.matrices.size() < 2; ++i)
    if (!shows(i)) take(i);
  return shown;
}

}  // namespace plankton
