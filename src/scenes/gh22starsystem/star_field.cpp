/*
 * Derives the star field from a list of points: the bounding box of the finite points, its centre,
 * the finite points shifted by that centre, and a per-star opacity that pulses with the beat.
 * CentredStars builds on StarFieldCentre, which builds on StarFieldBounds, so all three skip NaN
 * and infinite coordinates in the same way.
 */
#include "scenes/gh22starsystem/star_field.h"

#include <cmath>
#include <limits>

#include <glm/common.hpp>

namespace {

bool Finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

StarFieldBox StarFieldBounds(const std::vector<glm::vec3>& points) {
  const float big = std::numeric_limits<float>::max();
  StarFieldBox box{glm::vec3(big), glm::vec3(-big)};
  for (const glm::vec3& p : points) {
    if (!Finite(p)) continue;
    box.min = glm::min(box.min, p);
    box.max = glm::max(box.max, p);
  }
  return box;
}

glm::vec3 StarFieldCentre(const std::vector<glm::vec3>& points) {
  const StarFieldBox box = StarFieldBounds(points);
  // For an empty or all-nonfinite list min stays at the largest float and max at its negative, so
  // min.x > max.x marks that case.
  if (box.min.x > box.max.x) return glm::vec3(0.0f);  // no finite point
  // Halved in double: the sum of two large floats would overflow.
  return glm::vec3((glm::dvec3(box.min) + glm::dvec3(box.max)) * 0.5);
}

std::vector<glm::vec3> CentredStars(const std::vector<glm::vec3>& points) {
  const glm::vec3 centre = StarFieldCentre(points);
  std::vector<glm::vec3> stars;
  stars.reserve(points.size());
  for (const glm::vec3& p : points) {
    if (Finite(p)) stars.push_back(p - centre);
  }
  return stars;
}

void StarTwinkle(size_t count, float beat, std::vector<float>& alphas) {
  alphas.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const float f = static_cast<float>(i);
    const float v = std::sin(f * std::cos(f) * 21.3f + beat * 0.3f) * 0.3f + 0.7f;
    // Cubing pulls the 0.4 to 1 range of v toward lower values: v = 0.7 gives about 0.343.
    alphas[i] = v * v * v;
  }
}
