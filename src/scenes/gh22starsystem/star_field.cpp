#include "scenes/gh22starsystem/star_field.h"

#include <cmath>
#include <limits>

namespace {

bool Finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

glm::vec3 StarFieldCentre(const std::vector<glm::vec3>& points) {
  const float big = std::numeric_limits<float>::max();
  glm::dvec3 lo(big), hi(-big);
  bool any = false;
  for (const glm::vec3& p : points) {
    if (!Finite(p)) continue;
    any = true;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], static_cast<double>(p[k]));
      hi[k] = std::max(hi[k], static_cast<double>(p[k]));
    }
  }
  if (!any) return glm::vec3(0.0f);
  return glm::vec3((lo + hi) * 0.5);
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
    alphas[i] = v * v * v;
  }
}
