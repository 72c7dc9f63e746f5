/*
 * Builds and draws simple GL geometry: quads, a centred box, and a sphere made by subdividing an
 * icosahedron. Each draw function keeps its GL objects in a static SharedGLObject created on first
 * use. The box and the sphere are generated into one shared scratch mesh, then uploaded attribute
 * by attribute into a VertexAttributeSet. The box is rebuilt on every call; the sphere is rebuilt
 * only when its radius or level changes. transform_vec3 applies a matrix to one packed point in a
 * float array.
 */
#include "util/easydraw/easydraw.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <GL/glew.h>
#include <glm/geometric.hpp>

#include "util/easydraw/easydrawcustom.h"
#include "util/gl_resources.h"
#include "util/log.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

// A vertex array with a position and a texture-coordinate buffer (2 floats each), laid
// out at their VertexAttrib locations.
class QuadGeometry {
 public:
  // Exits if GL returns a zero name for the vertex array or either buffer.
  QuadGeometry() {
    glGenVertexArrays(1, &_vertexArray);
    if (_vertexArray == 0) OX_EXIT("Assert failed");
    glGenBuffers(2, _buffers);
    if (_buffers[0] == 0 || _buffers[1] == 0) OX_EXIT("Assert failed");
  }
  ~QuadGeometry() {
    glDeleteBuffers(2, _buffers);
    glDeleteVertexArrays(1, &_vertexArray);
  }
  QuadGeometry(const QuadGeometry&) = delete;
  QuadGeometry& operator=(const QuadGeometry&) = delete;

  // Replaces both buffers' contents, leaving the texture-coordinate buffer bound to
  // GL_ARRAY_BUFFER.
  void Upload(const float (&positions)[8], const float (&texcoords)[8], GLenum usage) const {
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(positions), positions, usage);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(texcoords), texcoords, usage);
  }

  // The vertex array records which buffer feeds each attribute, not the contents. Buffers can be
  // refilled later without calling this again, which DrawQuad relies on.
  void SetLayout() const {
    glBindVertexArray(_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    glEnableVertexAttribArray(VertexAttribPosition);
    glVertexAttribPointer(VertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[1]);
    glEnableVertexAttribArray(VertexAttribTexCoord1);
    glVertexAttribPointer(VertexAttribTexCoord1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
  }

  void Draw() const {
    glBindVertexArray(_vertexArray);
    glDrawArrays(GL_QUADS, 0, 4);
    glBindVertexArray(0);
  }

 private:
  GLuint _vertexArray = 0;
  GLuint _buffers[2] = {0, 0};
};

// Corner order matches both quads' positions: lower left, lower right, upper right, upper left.
constexpr float kQuadTexCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};

struct IcosphereCache {
  VertexAttributeSet set;
  // A level of -1 never equals kIcosphereLevel, so the first DrawIcosphere always builds.
  float radius = -1.0f;
  int level = -1;
};

constexpr int kIcosphereLevel = 3;
size_t g_icosphereBuilds = 0;

// Scratch geometry shared by the box and the sphere; each empties it before use.
EasyDrawMesh& Scratch() {
  static EasyDrawMesh mesh;
  return mesh;
}

// Counts are in floats, e.g. 72 positions for a box's 24 vertices.
void UploadMesh(VertexAttributeSet& set, const EasyDrawMesh& m) {
  const auto n = [](const std::vector<float>& v) { return static_cast<uint32_t>(v.size()); };
  set.SetAttribute(VertexAttribPosition, 3, n(m.positions), m.positions.data(), 0);
  set.SetAttribute(VertexAttribTexCoord1, 2, n(m.texCoords), m.texCoords.data(), 0);
  set.SetAttribute(VertexAttribNormal, 3, n(m.normals), m.normals.data(), 0);
  set.SetAttribute(VertexAttribTangent, 3, n(m.tangents), m.tangents.data(), 0);
}

void Push(std::vector<float>& v, const glm::vec3& x) { v.insert(v.end(), {x.x, x.y, x.z}); }

}  // namespace

void EasyDrawMesh::clear() {
  positions.clear();
  normals.clear();
  texCoords.clear();
  tangents.clear();
}

void DrawFullScreenQuad() {
  static SharedGLObject<QuadGeometry> quad;
  const QuadGeometry& q = quad.Get([] {
    auto geometry = std::make_unique<QuadGeometry>();
    constexpr float positions[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    geometry->Upload(positions, kQuadTexCoords, GL_STATIC_DRAW);
    geometry->SetLayout();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return geometry;
  });
  q.Draw();
}

// Corners are uploaded on each call; DrawQuad(0.25f, 0.25f, 0.5f, 0.5f) spans (0.25, 0.25) to
// (0.75, 0.75).
void DrawQuad(float x, float y, float width, float height) {
  static SharedGLObject<QuadGeometry> quad;
  const QuadGeometry& q = quad.Get([] {
    auto geometry = std::make_unique<QuadGeometry>();
    geometry->SetLayout();
    return geometry;
  });
  const float positions[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
  q.Upload(positions, kQuadTexCoords, GL_DYNAMIC_DRAW);
  q.Draw();
}

// Centred on the origin, so width 2 gives x from -1 to 1. Six faces of four corners share their
// face's normal and tangent, giving 24 vertices.
void BuildBox(EasyDrawMesh& m, float width, float height, float depth) {
  m.clear();
  const float w = width / 2, h = height / 2, d = depth / 2;
  struct Corner {
    glm::vec3 p;
    float s, t;
  };
  struct Face {
    glm::vec3 normal, tangent;
    Corner corners[4];
  };
  const Face faces[6] = {
      {{0, -1, 0}, {-1, 0, 0}, {{{-w, -h, -d}, 1, 1}, {{w, -h, -d}, 0, 1}, {{w, -h, d}, 0, 0}, {{-w, -h, d}, 1, 0}}},
      {{0, 0, 1}, {1, 0, 0}, {{{-w, -h, d}, 0, 0}, {{w, -h, d}, 1, 0}, {{w, h, d}, 1, 1}, {{-w, h, d}, 0, 1}}},
      {{0, 0, -1}, {-1, 0, 0}, {{{-w, -h, -d}, 1, 0}, {{-w, h, -d}, 1, 1}, {{w, h, -d}, 0, 1}, {{w, -h, -d}, 0, 0}}},
      {{1, 0, 0}, {0, 0, -1}, {{{w, -h, -d}, 1, 0}, {{w, h, -d}, 1, 1}, {{w, h, d}, 0, 1}, {{w, -h, d}, 0, 0}}},
      {{-1, 0, 0}, {0, 0, 1}, {{{-w, -h, -d}, 0, 0}, {{-w, -h, d}, 1, 0}, {{-w, h, d}, 1, 1}, {{-w, h, -d}, 0, 1}}},
      {{0, 1, 0}, {1, 0, 0}, {{{-w, h, -d}, 0, 1}, {{-w, h, d}, 0, 0}, {{w, h, d}, 1, 0}, {{w, h, -d}, 1, 1}}},
  };
  for (const Face& f : faces) {
    for (const Corner& c : f.corners) {
      Push(m.positions, c.p);
      Push(m.normals, f.normal);
      Push(m.tangents, f.tangent);
      m.texCoords.insert(m.texCoords.end(), {c.s, c.t});
    }
  }
}

// Rebuilds and re-uploads on every call, even with unchanged sizes.
void DrawBox(float width, float height, float depth) {
  static SharedGLObject<VertexAttributeSet> box;
  VertexAttributeSet& set = box.Get([] { return std::make_unique<VertexAttributeSet>(); });
  EasyDrawMesh& m = Scratch();
  BuildBox(m, width, height, depth);
  UploadMesh(set, m);
  set.Draw(GL_QUADS);
}

const std::array<glm::vec3, 12>& IcosahedronVertices() {
  constexpr float a = 0.525731f, b = 0.850651f;
  static const std::array<glm::vec3, 12> vertices = {{
      {-a, 0, b}, {a, 0, b}, {-a, 0, -b}, {a, 0, -b}, {0, b, a}, {0, b, -a},
      {0, -b, a}, {0, -b, -a}, {b, a, 0}, {-b, a, 0}, {b, -a, 0}, {-b, -a, 0},
  }};
  return vertices;
}

const std::array<std::array<int, 3>, 20>& IcosahedronFaces() {
  static const std::array<std::array<int, 3>, 20> faces = {{
      {0, 4, 1}, {0, 9, 4}, {9, 5, 4}, {4, 5, 8}, {4, 8, 1},
      {8, 10, 1}, {8, 3, 10}, {5, 3, 8}, {5, 2, 3}, {2, 7, 3},
      {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6}, {0, 1, 6},
      {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5}, {7, 2, 11},
  }};
  return faces;
}

// Splits a triangle into four at its edge midpoints, pushed back onto the unit sphere, until depth
// is 0. Only then are the vertices scaled by radius. Level 3 turns the 20 faces into 20 x 4^3 =
// 1280 triangles.
void SubdivideIcosphere(EasyDrawMesh& m, const glm::vec3& a, const glm::vec3& b,
                        const glm::vec3& c, int depth, float radius) {
  if (depth > 0) {
    const glm::vec3 ab = glm::normalize((a + b) / 2.0f);
    const glm::vec3 ac = glm::normalize((a + c) / 2.0f);
    const glm::vec3 bc = glm::normalize((b + c) / 2.0f);
    SubdivideIcosphere(m, a, ab, ac, depth - 1, radius);
    SubdivideIcosphere(m, b, bc, ab, depth - 1, radius);
    SubdivideIcosphere(m, c, ac, bc, depth - 1, radius);
    SubdivideIcosphere(m, ab, bc, ac, depth - 1, radius);
    return;
  }
  const auto around = [](const glm::vec3& v) {
    return std::atan2(v.x, v.z) * 0.15915494f + 0.5f;  // one turn per unit
  };
  const float sa = around(a);
  // A triangle that straddles the seam at s = 0 / 1 would otherwise stretch the texture
  // across the whole sphere; move b and c to a's side of it.
  const auto seam = [sa](float s) {
    // Example: sa 0.9 and sb 0.05 make sb 1.05, keeping the triangle narrow.
    if (s > 0.75f && sa < 0.75f) return s - 1.0f;
    if (s < 0.75f && sa > 0.75f) return s + 1.0f;
    return s;
  };
  const float sb = seam(around(b)), sc = seam(around(c));
  // One tangent per triangle, taken from a.
  const glm::vec3 tangent(-a.y, a.x, 0.0f);
  const glm::vec3* vertices[3] = {&c, &b, &a};  // reversed: counter-clockwise from outside
  const float s_values[3] = {sc, sb, sa};
  for (int i = 0; i < 3; ++i) {
    const glm::vec3& v = *vertices[i];
    Push(m.positions, radius * v);
    Push(m.normals, v);
    Push(m.tangents, tangent);
    // Rounding can put a pole vertex a hair past 1, where asin has no value.
    const float y = std::clamp(v.y, -1.0f, 1.0f);
    // s repeats the texture five times around. asin gives -π/2 to π/2, which this maps to t from 0
    // to 5.
    m.texCoords.insert(m.texCoords.end(), {5.0f * s_values[i], std::asin(y) * 1.5915494f + 2.5f});
  }
}

// Depth 0 emits the 20 icosahedron faces unchanged.
void BuildIcosphere(EasyDrawMesh& m, float radius, int depth) {
  m.clear();
  const auto& v = IcosahedronVertices();
  for (const auto& f : IcosahedronFaces()) {
    SubdivideIcosphere(m, v[f[0]], v[f[1]], v[f[2]], depth, radius);
  }
}

void DrawIcosphere(float radius) {
  static SharedGLObject<IcosphereCache> sphere;
  IcosphereCache& cache = sphere.Get([] { return std::make_unique<IcosphereCache>(); });
  // Radii are compared exactly; repeated calls with the same radius only draw the cached set.
  if (radius != cache.radius || cache.level != kIcosphereLevel) {
    EasyDrawMesh& m = Scratch();
    BuildIcosphere(m, radius, kIcosphereLevel);
    UploadMesh(cache.set, m);
    cache.radius = radius;
    cache.level = kIcosphereLevel;
    ++g_icosphereBuilds;
  }
  cache.set.Draw(GL_TRIANGLES);
}

size_t IcosphereBuildCount() { return g_icosphereBuilds; }

void transform_vec3(const glm::mat4& m, std::vector<float>& v, size_t i) {
  // i > size is tested first so that size - i cannot wrap. Example: size 5 and i 3 leave 2 floats,
  // so it throws.
  if (i > v.size() || v.size() - i < 3) {
    throw std::runtime_error("transform_vec3 passed a vector that is too small");
  }
  // With w set to 1, translation applies; the resulting w is dropped without a divide.
  const glm::vec4 p = m * glm::vec4(v[i], v[i + 1], v[i + 2], 1.0f);
  v[i] = p.x;
  v[i + 1] = p.y;
  v[i + 2] = p.z;
}
