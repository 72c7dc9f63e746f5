/*
 * Builds and uploads the vertex data of a Primitive. UpdateBuffers copies the client-side arrays
 * marked dirty into the attribute set. It packs any morph targets into one RGB32F texture buffer
 * through PackMorphTargets and MorphBuffer, and records a bounding sphere of the positions that
 * the draw code passes to shadow casting. The stock-shape builders fill positions, normals,
 * texture coordinates and sometimes tangents as unindexed triangle lists, then MarkTriangleList
 * sets the component counts and both dirty flags so the next UpdateBuffers uploads everything. Ids
 * come from a process-wide counter bumped in each constructor.
 */
#include "objects3d/primitive.h"

#include <algorithm>
#include <cmath>

#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "objects3d/material.h"
#include "util/easydraw/easydraw.h"
#include "util/log.h"

namespace {
// Starts at -1 so that the first constructor, which pre-increments it, hands out id 0; the value
// is always the id given out last.
int64_t g_last_primitive_id = -1;
}

// Deletes only names that Upload generated, since 0 means never generated; GL calls here need the
// context current when the primitive is destroyed.
MorphBuffer::~MorphBuffer() {
  if (texture != 0) glDeleteTextures(1, &texture);
  if (buffer != 0) glDeleteBuffers(1, &buffer);
}

// Generates the buffer and texture on the first call and reuses them afterwards, so a later call
// replaces the data under the same names. Both targets are left unbound on return. texel_count is
// floats / 3: 2 targets × 3 attributes × 100 vertices × 3 floats = 1800 floats gives 600 texels.
void MorphBuffer::Upload(const std::vector<float>& texels) {
  if (buffer == 0) glGenBuffers(1, &buffer);
  if (texture == 0) glGenTextures(1, &texture);
  glBindBuffer(GL_TEXTURE_BUFFER, buffer);
  // An empty vector passes null with size 0, giving an empty data store rather than handing over
  // data() of an empty vector.
  glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(texels.size() * sizeof(float)),
               texels.empty() ? nullptr : texels.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  // RGB32F makes each texel three floats, matching the three-float-per-vertex blocks that
  // PackMorphTargets writes.
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGB32F, buffer);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  texel_count = static_cast<uint32_t>(texels.size() / 3);
}

// Lays out one block of vertex_count × 3 floats per target and attribute, ordered target first,
// then positions, normals, tangents. A list shorter than a block leaves the rest zero, and a
// longer one is cut to the block. With vertex_count 4 the block is 12 floats, so target 1's
// normals start at float (1×3+1)×12 = 48, which is texel 16.
std::vector<float> PackMorphTargets(const std::vector<MorphTarget>& targets,
                                    uint32_t vertex_count) {
  const size_t block = size_t{vertex_count} * 3;
  std::vector<float> texels(targets.size() * 3 * block, 0.0f);
  for (size_t k = 0; k < targets.size(); ++k) {
    const std::vector<float>* lists[3] = {&targets[k].positions, &targets[k].normals,
                                          &targets[k].tangents};
    for (size_t a = 0; a < 3; ++a) {
      const std::vector<float>& list = *lists[a];
      // The cut keeps a list longer than the vertex count from spilling into the next attribute's
      // block.
      const size_t n = std::min(list.size(), block);
      std::copy(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n),
                texels.begin() + static_cast<std::ptrdiff_t>((k * 3 + a) * block));
    }
  }
  return texels;
}

Primitive::Primitive() : id(++g_last_primitive_id) {}

int64_t Primitive::LastId() { return g_last_primitive_id; }

// The reference points into morphTargets, so a later AddMorphTarget may reallocate and leave it
// dangling; attributesDirty is not set here.
MorphTarget& Primitive::AddMorphTarget() {
  morphTargets.emplace_back();
  return morphTargets.back();
}

// Integer division drops a trailing partial vertex: 10 floats at 3 components gives 3.
uint32_t Primitive::VertexCount() const {
  if (positionComponents == 0) return 0;
  return static_cast<uint32_t>(positions.size() / positionComponents);
}

namespace {

// The sphere around the box of the positions: (centre, radius), radius -1 for a layout
// other than two or three floats per vertex.
glm::vec4 PositionBounds(const std::vector<float>& positions, uint32_t components) {
  if (components != 2 && components != 3) return glm::vec4(0.0f, 0.0f, 0.0f, -1.0f);
  const size_t n = positions.size() / components;
  // With no vertices the result is a zero-radius sphere at the origin, not the -1 marker.
  if (n == 0) return glm::vec4(0.0f);
  // The corners start inverted so that the first vertex sets both of them.
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (size_t i = 0; i < n; ++i) {
    const float* p = &positions[i * components];
    const glm::vec3 v(p[0], p[1], components == 3 ? p[2] : 0.0f);
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  // The centre is the middle of the box, not the mean of the points, and the radius is the
  // farthest vertex from it. The sphere therefore holds every vertex but need not be the smallest
  // one. For the 2D points (0,0) and (4,2), the centre is (2,1,0) and the radius is about 2.236
  // before the margin.
  const glm::vec3 centre = (lo + hi) * 0.5f;
  float radius = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float* p = &positions[i * components];
    radius = std::max(radius, glm::length(glm::vec3(p[0], p[1], components == 3 ? p[2] : 0.0f) - centre));
  }
  // A little extra against the rounding of the distances.
  return glm::vec4(centre, radius * 1.0001f + 1e-6f);
}

}  // namespace

// Uploads only what the dirty flags mark, so code that edits the arrays must set attributesDirty
// or indicesDirty itself. Each attribute with a nonzero component count is sent with divisor 0; a
// zero count skips it. With morph targets, the bounds get radius -1 because displaced positions
// can leave the rest sphere. Always returns true.
bool Primitive::UpdateBuffers() {
  if (attributesDirty) {
    auto upload = [this](int slot, uint32_t components, const std::vector<float>& data) {
      if (components == 0) return;
      attributes.SetAttribute(slot, components, static_cast<uint32_t>(data.size()),
                              data.data(), 0);
    };
    upload(VertexAttribPosition, positionComponents, positions);
    upload(VertexAttribNormal, normalComponents, normals);
    upload(VertexAttribTangent, tangentComponents, tangents);
    upload(VertexAttribTexCoord1, texCoordComponents, texCoords);
    upload(VertexAttribColor, colorComponents, colors);
    if (!morphTargets.empty()) {
      for (const MorphTarget& target : morphTargets) {
        // A non-empty target list must hold exactly as many floats as the base array it displaces,
        // so that both index the same vertices; mismatches end in OX_EXIT.
        if (!target.positions.empty() && target.positions.size() != positions.size())
          OX_EXIT("Assert failed");
        if (!target.normals.empty() && target.normals.size() != normals.size())
          OX_EXIT("Assert failed");
        if (!target.tangents.empty() && target.tangents.size() != tangents.size())
          OX_EXIT("Assert failed");
        // The buffer holds three floats per vertex and attribute.
        if ((!target.positions.empty() && positionComponents != 3) ||
            (!target.normals.empty() && normalComponents != 3) ||
            (!target.tangents.empty() && tangentComponents != 3))
          OX_EXIT("Assert failed");
      }
      // The block size comes from the position count alone, so target normals and tangents are
      // packed at that same vertex count.
      morphBuffer.Upload(PackMorphTargets(morphTargets, VertexCount()));
    }
    uploadedBounds = morphTargets.empty() ? PositionBounds(positions, positionComponents)
                                          : glm::vec4(0.0f, 0.0f, 0.0f, -1.0f);
    attributesDirty = false;
  }
  // Indices have their own flag and upload independently of the attributes.
  if (indicesDirty) {
    attributes.SetIndices(static_cast<uint32_t>(indices.size()), indices.data());
    indicesDirty = false;
  }
  return true;
}

// Multiplies with w = 1 and keeps only xyz, so no division by the resulting w takes place.
// Normals, tangents and uploadedBounds are left as they were.
void Primitive::TransformVertices(const glm::mat4& m) {
  if (positionComponents != 3) OX_EXIT("Assert failed");
  // The i + 2 bound skips a trailing partial triple instead of reading past the end.
  for (size_t i = 0; i + 2 < positions.size(); i += 3) {
    glm::vec4 p = m * glm::vec4(positions[i], positions[i + 1], positions[i + 2], 1.0f);
    positions[i] = p.x;
    positions[i + 1] = p.y;
    positions[i + 2] = p.z;
  }
}

// ---- stock shapes ----------------------------------------------------------------------

namespace {

void Push(std::vector<float>& list, glm::vec3 v) {
  list.insert(list.end(), {v.x, v.y, v.z});
}
void Push(std::vector<float>& list, glm::vec2 v) { list.insert(list.end(), {v.x, v.y}); }

// The layout of the stock shapes: xyz positions and normals, uv coordinates (and xyz
// tangents where the shape has them), all waiting for their first upload.
void MarkTriangleList(Primitive& p, bool with_tangents) {
  p.positionComponents = 3;
  p.normalComponents = 3;
  if (with_tangents) p.tangentComponents = 3;
  p.texCoordComponents = 2;
  // Both flags are set, so the next UpdateBuffers sends the attributes and also the index list,
  // which stays empty for the stock shapes.
  p.attributesDirty = true;
  p.indicesDirty = true;
}

// A face normal and the six corner signs of its two triangles, each component ±1, scaled by half
// the size when used.
struct Face {
  glm::vec3 normal;
  glm::vec3 corners[6];
};

// Corner signs of the six faces, two counter-clockwise triangles each.
const Face kBoxFaces[6] = {
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, 1}}},
    {{0, 0, -1},
     {{-1, -1, -1}, {-1, 1, -1}, {1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}},
    {{0, -1, 0},
     {{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, 1}, {1, -1, -1}, {1, -1, 1}}},
    {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, -1, 1}, {1, -1, 1}, {1, 1, -1}, {1, 1, 1}}},
    {{-1, 0, 0},
     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 1}}},
};

// Which corner of the texture rectangle each vertex of a cube face takes: 0 lower
// left, 1 lower right, 2 upper left, 3 upper right.
const int kCubeUv[6][6] = {
    {0, 1, 2, 2, 1, 3}, {1, 3, 0, 0, 3, 2}, {2, 0, 3, 3, 0, 1},
    {0, 1, 2, 2, 1, 3}, {1, 3, 0, 0, 3, 2}, {0, 1, 2, 2, 1, 3},
};

// The box's texture coordinates as factors of the per-axis scale.
struct BoxUv {
  int u_axis, v_axis;  // 0 x, 1 y, 2 z
  glm::vec2 uv[6];     // multiplied by (scale[u_axis], scale[v_axis])
};
// Row f belongs to kBoxFaces[f], and each uv factor is 0 or 1. With uvScale (2,3,4), face 0 (u on
// x, v on y) turns corner factor (1,1) into (2,3).
const BoxUv kBoxUv[6] = {
    {0, 1, {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}}},
    {0, 1, {{1, 0}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {0, 1}}},
    {0, 2, {{0, 1}, {0, 0}, {1, 1}, {1, 1}, {0, 0}, {1, 0}}},
    {0, 2, {{1, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {0, 0}}},
    {2, 1, {{1, 0}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {0, 1}}},
    {2, 1, {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}}},
};

}  // namespace

// A flat rectangle in XZ, centred at the origin and facing +Y, made of two triangles. Its uv runs
// 0..uvScale, so larger values repeat the texture. Width 4 and depth 2 put the corners at x ±2, z
// ±1. The tangent +X is the direction in which u grows.
std::shared_ptr<Primitive> CreatePlane(float width, float depth, float uvScale) {
  auto p = std::make_shared<Primitive>();
  p->name = "Plane";
  const float w = width / 2.0f;
  const float d = depth / 2.0f;
  const glm::vec3 pos[6] = {{-w, 0, -d}, {-w, 0, d}, {w, 0, -d},
                            {-w, 0, d},  {w, 0, d},  {w, 0, -d}};
  const glm::vec2 uv[6] = {{0, 0},       {0, uvScale},       {uvScale, 0},
                           {0, uvScale}, {uvScale, uvScale}, {uvScale, 0}};
  for (int i = 0; i < 6; ++i) {
    Push(p->positions, pos[i]);
    Push(p->normals, glm::vec3(0, 1, 0));
    Push(p->tangents, glm::vec3(1, 0, 0));
    Push(p->texCoords, uv[i]);
  }
  MarkTriangleList(*p, true);
  return p;
}

// A cube with corners at ±0.5 and no tangents. Each face maps onto the same uvMin..uvMax rectangle
// through kCubeUv, whose row f orders the corners for kBoxFaces[f].
std::shared_ptr<Primitive> CreateCube(glm::vec2 uvMin, glm::vec2 uvMax) {
  auto p = std::make_shared<Primitive>();
  p->name = "Cube";
  const glm::vec2 corners[4] = {
      {uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMin.x, uvMax.y}, {uvMax.x, uvMax.y}};
  for (int f = 0; f < 6; ++f) {
    for (int v = 0; v < 6; ++v) {
      Push(p->positions, kBoxFaces[f].corners[v] * 0.5f);
      Push(p->normals, kBoxFaces[f].normal);
      Push(p->texCoords, corners[kCubeUv[f][v]]);
    }
  }
  MarkTriangleList(*p, false);
  return p;
}

// Only appends, leaving component counts and dirty flags to the caller. With centre (0,0,0) and
// size (2,4,6), the +Z face lands at z = 3.
void AppendBoxFaces(Primitive& primitive, glm::vec3 centre, glm::vec3 size, glm::vec3 uvScale) {
  for (int f = 0; f < 6; ++f) {
    const BoxUv& uv = kBoxUv[f];
    for (int v = 0; v < 6; ++v) {
      Push(primitive.positions, centre + kBoxFaces[f].corners[v] * size * 0.5f);
      Push(primitive.normals, kBoxFaces[f].normal);
      Push(primitive.texCoords,
           glm::vec2(uv.uv[v].x * uvScale[uv.u_axis], uv.uv[v].y * uvScale[uv.v_axis]));
    }
  }
}

std::shared_ptr<Primitive> CreateBox(glm::vec3 centre, glm::vec3 size, glm::vec3 uvScale) {
  auto p = std::make_shared<Primitive>();
  p->name = "Box";
  AppendBoxFaces(*p, centre, size, uvScale);
  MarkTriangleList(*p, false);
  return p;
}

// Splits a triangle into four at its edge midpoints, pushing each midpoint back onto the unit
// sphere with normalize, until level reaches 0 or below. Each level multiplies the triangle count
// by four, so level 2 turns one face into 16. The inputs are taken as unit-sphere points: leaves
// use them directly as normals, then scale by radius and add offset for positions.
void SubdivideIcosahedronFace(Primitive& primitive, glm::vec3 a, glm::vec3 b, glm::vec3 c,
                              int32_t level, float radius, glm::vec3 offset, bool invert) {
  if (level > 0) {
    const glm::vec3 ab = glm::normalize((a + b) * 0.5f);
    const glm::vec3 ac = glm::normalize((a + c) * 0.5f);
    const glm::vec3 bc = glm::normalize((b + c) * 0.5f);
    SubdivideIcosahedronFace(primitive, a, ab, ac, level - 1, radius, offset, invert);
    SubdivideIcosahedronFace(primitive, b, bc, ab, level - 1, radius, offset, invert);
    SubdivideIcosahedronFace(primitive, c, ac, bc, level - 1, radius, offset, invert);
    SubdivideIcosahedronFace(primitive, ab, bc, ac, level - 1, radius, offset, invert);
    return;
  }
  // u comes from each vertex's angle around the Y axis and v from asin of its y. The clamp keeps
  // asin defined when rounding pushes y just past ±1.
  auto longitude = [](glm::vec3 v) { return std::atan2(v.x, v.z) * 0.15915494f + 0.5f; };
  const float sa = longitude(a);
  // Moves a vertex's u across the 0.75 seam to the side where a lies, so a triangle does not
  // stretch across the whole texture: with sa 0.8 and s 0.7 the result is 1.7.
  auto wrapped = [sa](float s) {
    if (s > 0.75f && sa < 0.75f) return s - 1.0f;
    if (s < 0.75f && sa > 0.75f) return s + 1.0f;
    return s;
  };
  // Vertices go out as c, b, a, the reverse of the argument order; invert flips only the normals,
  // not this order.
  const glm::vec3 vertices[3] = {c, b, a};
  const float s[3] = {wrapped(longitude(c)), wrapped(longitude(b)), sa};
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 v = vertices[i];
    Push(primitive.normals, invert ? -v : v);
    Push(primitive.positions, radius * v + offset);
    Push(primitive.texCoords, glm::vec2(5.0f * s[i], std::asin(std::clamp(v.y, -1.0f, 1.0f)) * 1.5915494f + 2.5f));
  }
}

// Subdivides every face of the shared icosahedron tables around the origin with outward normals.
// Each face gives 4^level triangles of three unindexed vertices.
std::shared_ptr<Primitive> CreateIcosahedron(float radius, int32_t level) {
  auto p = std::make_shared<Primitive>();
  p->name = "Icosahedron";
  const auto& vertices = IcosahedronVertices();
  for (const auto& face : IcosahedronFaces()) {
    SubdivideIcosahedronFace(*p, vertices[static_cast<size_t>(face[0])],
                             vertices[static_cast<size_t>(face[1])],
                             vertices[static_cast<size_t>(face[2])], level, radius,
                             glm::vec3(0.0f), false);
  }
  MarkTriangleList(*p, false);
  return p;
}
