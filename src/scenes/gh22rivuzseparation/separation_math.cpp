/*
 * Pure matrix helpers for the separation scene; each builds its result fresh from the given
 * values.
 */
#include "scenes/gh22rivuzseparation/separation_math.h"

#include <glm/gtc/matrix_transform.hpp>

namespace separation {

StagePose StagesApart(const glm::mat4& lower_start, const glm::mat4& upper_start, float s) {
  // The offsets are multiplied on the right, so each stage moves along its own y: s = 2 leaves
  // them 4 units further apart than at rest.
  return {glm::translate(lower_start, glm::vec3(0.0f, -s, 0.0f)),
          glm::translate(upper_start, glm::vec3(0.0f, s, 0.0f))};
}

glm::mat4 EarthMatrix(float d, float k, float x_rotation, float y_rotation) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -d, 0.0f));
  m = glm::rotate(m, x_rotation, glm::vec3(1.0f, 0.0f, 0.0f));
  m = glm::rotate(m, y_rotation, glm::vec3(0.0f, 1.0f, 0.0f));
  return glm::scale(m, glm::vec3(k));
}

glm::mat4 CloudMatrix(float d, float k, float cloud_size, float rotation) {
  // The defaults 1.1 x 10 x 0.1 give a scale of 1.1.
  const float c = cloud_size * k * 0.1f;
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -d, 0.0f));
  // glm::rotate normalises this axis.
  m = glm::rotate(m, rotation, glm::vec3(0.2f, 0.7f, 0.4f));
  return glm::scale(m, glm::vec3(c));
}

}  // namespace separation
