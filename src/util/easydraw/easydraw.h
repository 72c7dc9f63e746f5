// The toolkit's stock shapes drawn with whatever program and textures the caller bound:
// full-screen quad, a quad in place, a box and an icosphere; plus the pure geometry
// builders behind them and transform_vec3 for geometry built on the CPU.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// Positions (-1,-1)..(1,1) at VertexAttribPosition, texture coordinates 0..1 at
// VertexAttribTexCoord1, drawn as GL_QUADS.
void DrawFullScreenQuad();

// The same layout over (x, y)..(x + width, y + height); (0, 0, 1, 1) is the unit square
// with texture coordinates equal to positions.
void DrawQuad(float x, float y, float width, float height);

// Axis-aligned box centred on the origin (24 vertices, GL_QUADS); positions, normals,
// texture coordinates and tangents at their VertexAttrib slots.
void DrawBox(float width, float height, float depth);

// Sphere from the icosahedron subdivided three times (3840 vertices, GL_TRIANGLES);
// rebuilt only when the radius changes.
void DrawIcosphere(float radius);

// CPU-side geometry as the shapes upload it: 3 floats per position, normal and tangent,
// 2 per texture coordinate.
struct EasyDrawMesh {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> texCoords;
  std::vector<float> tangents;
  void clear();
  size_t vertexCount() const { return positions.size() / 3; }
};

// The 12 unit-length vertices and 20 faces of the icosahedron.
const std::array<glm::vec3, 12>& IcosahedronVertices();
const std::array<std::array<int, 3>, 20>& IcosahedronFaces();

// Box faces in the order bottom, front, back, right, left, top; each counter-clockwise
// seen from outside.
void BuildBox(EasyDrawMesh& mesh, float width, float height, float depth);

// Appends the triangles of (a, b, c) subdivided `depth` times on the sphere of `radius`.
void SubdivideIcosphere(EasyDrawMesh& mesh, const glm::vec3& a, const glm::vec3& b,
                        const glm::vec3& c, int depth, float radius);

// Replaces the whole mesh with the icosphere of `radius` subdivided `depth` times.
void BuildIcosphere(EasyDrawMesh& mesh, float radius, int depth);

// How many times DrawIcosphere has built its geometry (for checking that it caches).
size_t IcosphereBuildCount();

// Replaces v[i..i+2], read as the point (x, y, z, 1), with the first three components of
// m * point (no division by w). Throws std::runtime_error
// "transform_vec3 passed a vector that is too small" when v has fewer than i + 3 floats.
void transform_vec3(const glm::mat4& m, std::vector<float>& v, size_t i);
