/*
 * Returns the six view matrices for rendering from the origin into the faces of a cube map. They
 * follow the GL face order +X, -X, +Y, -Y, +Z, -Z.
 */
#include "util/texture/cube_faces.h"

#include <glm/gtc/matrix_transform.hpp>

std::array<glm::mat4, 6> CubeFaceViews() {
  const glm::vec3 origin(0.0f);
  // Each up vector flips the image to the cube-map face orientation: -Y for the side faces, and ±Z
  // for the top and bottom.
  return {
      glm::lookAtRH(origin, glm::vec3(1, 0, 0), glm::vec3(0, -1, 0)),
      glm::lookAtRH(origin, glm::vec3(-1, 0, 0), glm::vec3(0, -1, 0)),
      glm::lookAtRH(origin, glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)),
      glm::lookAtRH(origin, glm::vec3(0, -1, 0), glm::vec3(0, 0, -1)),
      glm::lookAtRH(origin, glm::vec3(0, 0, 1), glm::vec3(0, -1, 0)),
      glm::lookAtRH(origin, glm::vec3(0, 0, -1), glm::vec3(0, -1, 0)),
  };
}
