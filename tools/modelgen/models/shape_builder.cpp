/*
 * Builds indexed triangle meshes through Mesh::Vertex and Mesh::Triangle, which keep positions,
 * normals and uvs as parallel arrays. Beam places a Box along a segment through Append's matrix,
 * and Cylinder is a two-point Lathe. Box, Lathe and Sphere wind their triangles counter-clockwise
 * seen from outside.
 */
#include "shape_builder.h"

namespace shapes {

namespace {
constexpr float kPi = 3.14159265358979f;
}

void Mesh::Append(const Mesh& other, const glm::mat4& m) {
  // The inverse transpose keeps normals perpendicular to the surface under non-uniform scale, and
  // normalising undoes its change of length.
  const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
  // The other mesh's indices are shifted by the vertex count already present, so they point at the
  // copies appended below.
  const uint32_t base = uint32_t(positions.size());
  for (size_t i = 0; i < other.positions.size(); ++i) {
    positions.push_back(glm::vec3(m * glm::vec4(other.positions[i], 1.0f)));
    normals.push_back(glm::normalize(nm * other.normals[i]));
    uvs.push_back(other.uvs[i]);
  }
  for (uint32_t i : other.indices) indices.push_back(base + i);
}

Mesh Box(const glm::vec3& size) {
  Mesh m;
  const glm::vec3 h = size * 0.5f;
  // Each face: normal, and the two in-plane axes so that (u x v) = n.
  const glm::vec3 faces[6][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  for (const auto& f : faces) {
    const glm::vec3 n = f[0], u = f[1], v = f[2];
    // Each face has its own four vertices, so corners are not shared and shading stays flat.
    const glm::vec3 c = n * h;
    const glm::vec3 du = u * h, dv = v * h;
    const uint32_t a = m.Vertex(c - du - dv, n, {0, 0});
    const uint32_t b = m.Vertex(c + du - dv, n, {1, 0});
    const uint32_t d = m.Vertex(c + du + dv, n, {1, 1});
    const uint32_t e = m.Vertex(c - du + dv, n, {0, 1});
    m.Triangle(a, b, d);
    m.Triangle(a, d, e);
  }
  return m;
}

Mesh Beam(const glm::vec3& a, const glm::vec3& b, float thickness) {
  const glm::vec3 d = b - a;
  const float len = glm::length(d);
  const glm::vec3 y = d / len;
  // A helper parallel to the beam would collapse the cross product. For a=(0,0,0) and b=(0,2,0),
  // y.y is 1, so (1,0,0) is used, giving x=(0,0,1).
  const glm::vec3 helper = std::fabs(y.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 x = glm::normalize(glm::cross(helper, y));
  const glm::vec3 z = glm::cross(x, y);
  glm::mat4 m(1.0f);
  m[0] = glm::vec4(x, 0);
  m[1] = glm::vec4(y, 0);
  m[2] = glm::vec4(z, 0);
  m[3] = glm::vec4((a + b) * 0.5f, 1);
  Mesh out;
  out.Append(Box({thickness, len, thickness}), m);
  return out;
}

Mesh Lathe(const std::vector<glm::vec2>& profile, int segments, bool caps) {
  Mesh m;
  const size_t n = profile.size();
  // Profile normals from the neighbouring points (outward in the radius-height plane).
  std::vector<glm::vec2> pn(n);
  for (size_t i = 0; i < n; ++i) {
    const glm::vec2 prev = profile[i == 0 ? 0 : i - 1];
    const glm::vec2 next = profile[i + 1 == n ? i : i + 1];
    const glm::vec2 t = next - prev;
    // The tangent turned clockwise points outward for a profile running bottom to top: (1,0) to
    // (1,2) gives t=(0,2) and normal (1,0). The end points use a one-sided difference, and a zero
    // tangent falls back to (1,0).
    glm::vec2 normal(t.y, -t.x);
    const float len = glm::length(normal);
    pn[i] = len > 0 ? normal / len : glm::vec2(1, 0);
  }
  float total = 0;
  std::vector<float> along(n, 0.0f);
  // Cumulative arc length makes v follow distance along the profile rather than the number of
  // points.
  for (size_t i = 1; i < n; ++i) along[i] = total += glm::length(profile[i] - profile[i - 1]);
  // The last column repeats the first position with u=1, so the texture does not wrap back across
  // the seam.
  for (int s = 0; s <= segments; ++s) {
    const float a = 2 * kPi * float(s) / float(segments);
    const float c = std::cos(a), sn = std::sin(a);
    for (size_t i = 0; i < n; ++i) {
      const glm::vec3 p(profile[i].x * c, profile[i].y, profile[i].x * sn);
      const glm::vec3 nr(pn[i].x * c, pn[i].y, pn[i].x * sn);
      m.Vertex(p, nr, {float(s) / float(segments), total > 0 ? along[i] / total : 0});
    }
  }
  const uint32_t stride = uint32_t(n);
  for (int s = 0; s < segments; ++s) {
    for (uint32_t i = 0; i + 1 < n; ++i) {
      const uint32_t a = uint32_t(s) * stride + i, b = a + stride;
      // Counter-clockwise seen from outside.
      m.Triangle(a, a + 1, b);
      m.Triangle(b, a + 1, b + 1);
    }
  }
  if (caps) {
    auto cap = [&](size_t i, float ny) {
      // A profile end on the axis already closes the surface, so no cap is made there.
      if (profile[i].x <= 0.0f) return;
      // Cap vertices are not shared with the side, so they can take the flat normal of plus or
      // minus y.
      const uint32_t centre = m.Vertex({0, profile[i].y, 0}, {0, ny, 0}, {0.5f, 0.5f});
      uint32_t first = 0;
      for (int s = 0; s <= segments; ++s) {
        const float a = 2 * kPi * float(s) / float(segments);
        const uint32_t v = m.Vertex({profile[i].x * std::cos(a), profile[i].y, profile[i].x * std::sin(a)},
                                    {0, ny, 0}, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        if (s == 0) {
          first = v;
          continue;
        }
        // Each cap adds its rim in one run, so v-1 is the previous rim vertex, and the winding
        // flips with ny so that both caps face outward.
        if (ny > 0)
          m.Triangle(centre, v, v - 1);
        else
          m.Triangle(centre, v - 1, v);
      }
      (void)first;
    };
    cap(0, -1.0f);
    cap(n - 1, 1.0f);
  }
  return m;
}

Mesh Cylinder(float radius, float y0, float y1, int segments, bool caps) {
  // Duplicate the rim points so the side stays smooth and the caps flat.
  return Lathe({{radius, y0}, {radius, y1}}, segments, caps);
}

Mesh Sphere(float radius, int segments, int rings) {
  Mesh m;
  for (int r = 0; r <= rings; ++r) {
    const float v = float(r) / float(rings);
    const float lat = -kPi / 2 + kPi * v;
    for (int s = 0; s <= segments; ++s) {
      const float u = float(s) / float(segments);
      const float lon = 2 * kPi * u;
      // At lon 0 the point is (-cos lat, sin lat, 0), so u=0 lies toward -x.
      const glm::vec3 n(-std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
      m.Vertex(n * radius, n, {u, v});
    }
  }
  const uint32_t stride = uint32_t(segments + 1);
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = uint32_t(r) * stride + uint32_t(s), b = a + stride;
      m.Triangle(a, a + 1, b);
      m.Triangle(a + 1, b + 1, b);
    }
  }
  return m;
}

}  // namespace shapes
