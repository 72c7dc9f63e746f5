#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "util/easydraw/easydraw.h"

namespace {

glm::vec3 At(const std::vector<float>& v, size_t vertex) {
  return {v[vertex * 3], v[vertex * 3 + 1], v[vertex * 3 + 2]};
}

TEST(EasyDrawGeometry, BoxFacesCornersAndAttributes) {
  EasyDrawMesh m;
  m.positions = {42.0f};  // building replaces earlier content
  BuildBox(m, 2, 4, 6);
  ASSERT_EQ(m.vertexCount(), 24u);
  ASSERT_EQ(m.normals.size(), 72u);
  ASSERT_EQ(m.tangents.size(), 72u);
  ASSERT_EQ(m.texCoords.size(), 48u);

  // Bottom face first, with its corners in order.
  const std::vector<glm::vec3> bottom = {{-1, -2, -3}, {1, -2, -3}, {1, -2, 3}, {-1, -2, 3}};
  const std::vector<float> bottomUV = {1, 1, 0, 1, 0, 0, 1, 0};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(At(m.positions, i), bottom[i]);
  EXPECT_EQ(std::vector<float>(m.texCoords.begin(), m.texCoords.begin() + 8), bottomUV);

  struct Face {
    glm::vec3 normal, tangent;
  };
  const Face faces[6] = {{{0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}},  {{0, 0, -1}, {-1, 0, 0}},
                         {{1, 0, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}}};
  const glm::vec3 half(1, 2, 3);
  for (size_t f = 0; f < 6; ++f) {
    const glm::vec3 p0 = At(m.positions, f * 4), p1 = At(m.positions, f * 4 + 1),
                    p2 = At(m.positions, f * 4 + 2);
    // Counter-clockwise seen from outside: the winding's normal points outward.
    EXPECT_EQ(glm::normalize(glm::cross(p1 - p0, p2 - p0)), faces[f].normal) << "face " << f;
    for (size_t c = 0; c < 4; ++c) {
      const size_t v = f * 4 + c;
      const glm::vec3 p = At(m.positions, v);
      EXPECT_EQ(At(m.normals, v), faces[f].normal);
      EXPECT_EQ(At(m.tangents, v), faces[f].tangent);
      EXPECT_EQ(glm::abs(p), half) << "corner " << v;
      // Every corner lies on its face's plane.
      EXPECT_FLOAT_EQ(glm::dot(p, faces[f].normal), glm::dot(half, glm::abs(faces[f].normal)));
    }
  }
}

TEST(EasyDrawGeometry, IcosahedronTables) {
  const auto& v = IcosahedronVertices();
  for (const auto& p : v) EXPECT_NEAR(glm::length(p), 1.0f, 1e-6f);
  std::set<std::pair<int, int>> edges;
  for (const auto& f : IcosahedronFaces()) {
    // Listed clockwise from outside; the emitter reverses them.
    EXPECT_LT(glm::dot(glm::cross(v[f[1]] - v[f[0]], v[f[2]] - v[f[0]]), v[f[0]]), 0.0f);
    for (int i = 0; i < 3; ++i) {
      edges.insert({std::min(f[i], f[(i + 1) % 3]), std::max(f[i], f[(i + 1) % 3])});
      EXPECT_NEAR(glm::distance(v[f[i]], v[f[(i + 1) % 3]]), 1.0515f, 1e-3f);
    }
  }
  EXPECT_EQ(edges.size(), 30u);  // a closed icosahedron
}

TEST(EasyDrawGeometry, IcosphereOnTheSphereAndFacingOut) {
  EasyDrawMesh m;
  BuildIcosphere(m, 0.5f, 3);
  ASSERT_EQ(m.vertexCount(), 3840u);
  ASSERT_EQ(m.texCoords.size(), 3840u * 2);
  for (size_t t = 0; t < 1280; ++t) {
    const glm::vec3 a = At(m.positions, t * 3), b = At(m.positions, t * 3 + 1),
                    c = At(m.positions, t * 3 + 2);
    ASSERT_GT(glm::dot(glm::cross(b - a, c - a), a + b + c), 0.0f) << "triangle " << t;
    // One tangent per triangle, from the first vertex of the source triangle (emitted last).
    const glm::vec3 last_normal = At(m.normals, t * 3 + 2);
    for (size_t k = 0; k < 3; ++k) {
      const size_t i = t * 3 + k;
      const glm::vec3 n = At(m.normals, i);
      ASSERT_NEAR(glm::length(n), 1.0f, 1e-5f);
      ASSERT_NEAR(glm::distance(At(m.positions, i), 0.5f * n), 0.0f, 1e-6f);
      ASSERT_EQ(At(m.tangents, i), glm::vec3(-last_normal.y, last_normal.x, 0.0f));
      ASSERT_FALSE(std::isnan(m.texCoords[i * 2 + 1]));
    }
  }
  EasyDrawMesh once;
  BuildIcosphere(once, 1.0f, 0);
  EXPECT_EQ(once.vertexCount(), 60u);
}

TEST(EasyDrawGeometry, LeafTriangleTextureSeam) {
  // A vertex on the equator whose first texture coordinate before scaling is s.
  const auto onEquator = [](float s) {
    const float angle = (s - 0.5f) * 6.2831853f;
    return glm::vec3(std::sin(angle), 0.0f, std::cos(angle));
  };
  struct Case {
    float a, b, c;     // s of the source vertices
    float ua, ub, uc;  // stored first coordinates
  };
  const Case cases[] = {
      {0.9f, 0.1f, 0.6f, 4.5f, 5.5f, 8.0f},   // a beyond the seam pulls b and c over
      {0.1f, 0.9f, 0.6f, 0.5f, -0.5f, 3.0f},  // a before it pushes b back
      {0.2f, 0.3f, 0.4f, 1.0f, 1.5f, 2.0f},   // nothing to fix
      {0.9f, 0.75f, 0.8f, 4.5f, 3.75f, 4.0f}, // exactly 0.75 is left alone
  };
  for (const Case& k : cases) {
    EasyDrawMesh m;
    SubdivideIcosphere(m, onEquator(k.a), onEquator(k.b), onEquator(k.c), 0, 2.0f);
    ASSERT_EQ(m.vertexCount(), 3u);
    // Emitted in the order c, b, a.
    EXPECT_NEAR(m.texCoords[0], k.uc, 1e-4f) << k.a << " " << k.b << " " << k.c;
    EXPECT_NEAR(m.texCoords[2], k.ub, 1e-4f) << k.a << " " << k.b << " " << k.c;
    EXPECT_NEAR(m.texCoords[4], k.ua, 1e-4f) << k.a << " " << k.b << " " << k.c;
    EXPECT_NEAR(m.texCoords[1], 2.5f, 1e-6f);  // equator: half-way between the poles
    EXPECT_NEAR(glm::distance(At(m.positions, 2), 2.0f * onEquator(k.a)), 0.0f, 1e-6f);
  }
  // The poles map to 0 and 5 on the second coordinate.
  EasyDrawMesh pole;
  SubdivideIcosphere(pole, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, 0, 1.0f);
  EXPECT_NEAR(pole.texCoords[1], 0.0f, 1e-5f);
  EXPECT_NEAR(pole.texCoords[5], 5.0f, 1e-5f);
}

TEST(TransformVec3, PointsAreTransformedInPlace) {
  const glm::mat4 move = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
  std::vector<float> v = {0, 0, 0, 5, 5, 5};
  transform_vec3(move, v, 3);
  EXPECT_EQ(v, (std::vector<float>{0, 0, 0, 6, 7, 8}));

  // No division by w: a projective matrix keeps x, y, z as computed.
  glm::mat4 projective(2.0f);
  projective[3][3] = 4.0f;
  std::vector<float> p = {1, 2, 3};
  transform_vec3(projective, p, 0);
  EXPECT_EQ(p, (std::vector<float>{2, 4, 6}));

  for (size_t index : {4u, 6u, 7u, 1000u}) {
    std::vector<float> w = {0, 0, 0, 5, 5, 5};
    try {
      transform_vec3(move, w, index);
      ADD_FAILURE() << "index " << index << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "transform_vec3 passed a vector that is too small");
    }
    EXPECT_EQ(w, (std::vector<float>{0, 0, 0, 5, 5, 5}));
  }
  std::vector<float> empty;
  EXPECT_THROW(transform_vec3(move, empty, 0), std::runtime_error);
}

}  // namespace
