// One drawable vertex set of the 3D scene graph: client-side vertex arrays, the material,
// the GL buffers that mirror the arrays and the primitive mode; and the stock shapes
// (plane, cube, box, subdivided icosahedron) built as primitives.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "util/easydraw/easydrawcustom.h"

class Camera;
class Material;
class RenderContext;
enum class RenderContextDrawMode : int;

// Displacements of one morph target; an empty list leaves that attribute alone.
struct MorphTarget {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> tangents;
};

// Most morph targets one primitive may carry (the draw set-up refuses more).
inline constexpr size_t kMaxMorphTargets = 4;

// The GL texture buffer that holds a primitive's morph targets. The driver offers only 16
// vertex attribute locations, so the targets are not vertex attributes: the vertex shader
// fetches them by vertex index. Layout: RGB32F texels; texel (target * 3 + attribute) *
// vertex count + vertex, attribute 0 position, 1 normal, 2 tangent; zeros where a target
// does not displace that attribute.
class MorphBuffer {
 public:
  MorphBuffer() = default;
  ~MorphBuffer();
  MorphBuffer(const MorphBuffer&) = delete;
  MorphBuffer& operator=(const MorphBuffer&) = delete;

  // Replaces the contents (uploads `texels`, 3 floats each).
  void Upload(const std::vector<float>& texels);

  GLuint texture = 0;  // GL_TEXTURE_BUFFER texture, 0 until the first upload
  GLuint buffer = 0;
  uint32_t texel_count = 0;
};

// The texels of MorphBuffer for these targets over `vertex_count` vertices (each
// attribute list taken 3 floats per vertex).
std::vector<float> PackMorphTargets(const std::vector<MorphTarget>& targets,
                                    uint32_t vertex_count);

class Primitive {
 public:
  Primitive();
  Primitive(const Primitive&) = delete;
  Primitive& operator=(const Primitive&) = delete;

  MorphTarget& AddMorphTarget();
  // Uploads what is marked dirty; true on success.
  bool UpdateBuffers();
  // Draws once in the given pass with the context's set-up (drawing side).
  void Draw(RenderContext& context, RenderContextDrawMode& mode, const float* camera_model,
            const std::vector<glm::mat4>& world_matrices, const std::shared_ptr<Camera>& camera,
            const std::vector<float>& morph_weights);
  // p -> (m x (p, 1)).xyz for every position; does not mark the arrays for upload.
  void TransformVertices(const glm::mat4& m);
  // Number of vertices: positions / positionComponents (0 without positions).
  uint32_t VertexCount() const;

  // Serial number source: the first primitive of the process has id 0.
  static int64_t LastId();

  std::string name;
  int64_t id;
  uint32_t positionComponents = 0;
  uint32_t normalComponents = 0;
  uint32_t tangentComponents = 0;
  uint32_t texCoordComponents = 0;
  uint32_t colorComponents = 0;
  std::vector<uint32_t> indices;
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> tangents;
  std::vector<float> texCoords;
  std::vector<float> colors;
  std::vector<MorphTarget> morphTargets;
  int32_t materialIndex = 0;
  std::shared_ptr<Material> material;
  VertexAttributeSet attributes;
  MorphBuffer morphBuffer;  // filled by UpdateBuffers when there are morph targets
  GLenum mode = GL_TRIANGLES;
  // Bounding sphere (centre, radius) of the positions uploaded last, in the primitive's
  // own space; a radius below zero when it cannot be told (morph targets move them).
  glm::vec4 uploadedBounds{0.0f, 0.0f, 0.0f, -1.0f};
  bool attributesDirty = true;
  bool indicesDirty = true;
  int32_t instanceCount = 0;
  uint64_t instanceStamp = ~uint64_t{0};
  // The matrices uploaded last: a draw in the same frame with other matrices (the same
  // primitive under a second node) uploads again.
  std::vector<glm::mat4> instanceMatrices;
};

std::shared_ptr<Primitive> CreatePlane(float width, float depth, float uvScale);
std::shared_ptr<Primitive> CreateCube(glm::vec2 uvMin, glm::vec2 uvMax);
std::shared_ptr<Primitive> CreateBox(glm::vec3 centre, glm::vec3 size, glm::vec3 uvScale);
std::shared_ptr<Primitive> CreateIcosahedron(float radius, int32_t level);

// Appends the 36 vertices of a box (positions, normals, texture coordinates).
void AppendBoxFaces(Primitive& primitive, glm::vec3 centre, glm::vec3 size, glm::vec3 uvScale);
// Appends the triangles of one icosahedron face split `level` times onto the sphere.
void SubdivideIcosahedronFace(Primitive& primitive, glm::vec3 a, glm::vec3 b, glm::vec3 c,
                              int32_t level, float radius, glm::vec3 offset, bool invert);
