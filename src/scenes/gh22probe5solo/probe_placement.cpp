/*
 * Builds the probe's model matrix; the fixed quarter turn about z comes before the track-driven
 * turn, so the default axis (0, 1, 0) with angle 0 leaves only the quarter turn.
 */
#include "scenes/gh22probe5solo/probe_placement.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

glm::mat4 ProbeMatrix(const glm::vec3& position, float size, const glm::vec3& axis, float angle) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
  m = glm::scale(m, glm::vec3(size));
  m = glm::rotate(m, 1.5707964f, glm::vec3(0.0f, 0.0f, 1.0f));
  const float length = glm::length(axis);
  if (std::isfinite(length) && length > 0.0f && std::isfinite(angle)) {
    m = glm::rotate(m, angle, axis / length);
  }
  return m;
}
