// Mesh building for the model generator: an indexed triangle mesh with normals, texture
// coordinates, tangents and optional vertex colours, the stock shapes that models are
// assembled from, and the normal and tangent computations.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace modelgen {

struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<glm::vec4> tangents;  // xyz and handedness; ComputeTangents fills them
  std::vector<glm::vec4> colors;    // optional, one per vertex
  std::vector<uint32_t> indices;    // triangles, counter-clockwise seen from outside

  size_t VertexCount() const { return positions.size(); }
  // Adds a vertex and returns its index.
  uint32_t AddVertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv);
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
  void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);  // a b c d counter-clockwise
  // Appends another mesh (its indices shifted).
  void Append(const MeshData& other);
  // Moves the mesh; normals and tangents follow with the matrix's inverse transpose.
  MeshData& Transform(const glm::mat4& m);
  // Gives every vertex one colour.
  MeshData& Paint(glm::vec4 color);
  // Reverses every triangle (and negates the normals): a shape seen from inside.
  MeshData& FlipFaces();
};

// All shapes are centred on the origin unless said otherwise, y up.

// A box with one flat face per side; uv_scale repeats the texture per world unit of the
// face's two axes (0 maps every face once).
MeshData Box(glm::vec3 size, float uv_per_unit = 0.0f);
// A box with rounded edges of radius `bevel`, `segments` steps per rounded edge.
MeshData BeveledBox(glm::vec3 size, float bevel, int segments);
// A latitude-longitude sphere.
MeshData UvSphere(float radius, int rings, int segments);
// A cylinder along y from -height/2 to height/2.
MeshData Cylinder(float radius, float height, int segments, bool caps);
// A cylinder with different radii at the bottom and top (a cone for top_radius 0).
MeshData Frustum(float bottom_radius, float top_radius, float height, int segments, bool caps);
MeshData Cone(float radius, float height, int segments, bool cap);
// A ring around y: major radius to the tube's centre, minor radius of the tube.
MeshData Torus(float major_radius, float minor_radius, int major_segments, int minor_segments);
// A surface of revolution about y from a profile of (radius, y) points, bottom to top;
// normals are smooth along the profile unless `sharp` is set.
MeshData Lathe(const std::vector<glm::vec2>& profile, int segments, bool sharp = false);
// A polygon in the x-y plane (counter-clockwise, simple) extruded along z from -depth/2
// to depth/2, with flat sides and caps.
MeshData Extrude(const std::vector<glm::vec2>& polygon, float depth, bool caps = true);
// A grid in the x-z plane facing +y, nx x nz cells, texture coordinates 0..uv_repeat.
MeshData Grid(float width, float depth, int nx, int nz, float uv_repeat = 1.0f);
// A flat disc in the x-z plane facing +y.
MeshData Disc(float radius, int segments);

// Area-weighted vertex normals from the triangles (welded vertices come out smooth).
void ComputeSmoothNormals(MeshData& mesh);
// Tangents from positions, normals and texture coordinates (per-triangle, accumulated,
// orthogonalised; handedness in w).
void ComputeTangents(MeshData& mesh);

// Bounds of the positions.
void Bounds(const MeshData& mesh, glm::vec3& min, glm::vec3& max);

}  // namespace modelgen
