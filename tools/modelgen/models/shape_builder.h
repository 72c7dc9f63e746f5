// Triangle meshes built from simple solids (boxes, beams, surfaces of revolution,
// spheres), in the node's own coordinates, for the generated models.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace shapes {

struct Mesh {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<uint32_t> indices;

  uint32_t Vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
    positions.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv);
    return uint32_t(positions.size() - 1);
  }
  void Triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
  // Appends another mesh moved by a matrix (normals by its inverse transpose).
  void Append(const Mesh& other, const glm::mat4& m = glm::mat4(1.0f));
  bool Empty() const { return indices.empty(); }
};

// A box with flat faces, centred on the origin, with the given full size.
Mesh Box(const glm::vec3& size);
// A square beam of the given thickness from a to b.
Mesh Beam(const glm::vec3& a, const glm::vec3& b, float thickness);
// Surface of revolution about +y: profile points (radius, height) in order from bottom
// to top; smooth shading, closed by flat caps where the profile starts or ends off the
// axis when `caps` is set. u runs around, v along the profile.
Mesh Lathe(const std::vector<glm::vec2>& profile, int segments, bool caps = true);
// Cylinder about +y from y0 to y1.
Mesh Cylinder(float radius, float y0, float y1, int segments, bool caps = true);
// UV sphere with equirectangular texture coordinates (u = 0 at -x, v = 0 at the south
// pole, as glTF images are addressed with v downward the caller flips if needed).
Mesh Sphere(float radius, int segments, int rings);

}  // namespace shapes
