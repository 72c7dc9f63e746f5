/*
 * Builds indexed triangle meshes: MeshData holds parallel per-vertex arrays (positions, normals,
 * uvs, optional tangents and colours) plus a triangle index list, and every shape function fills
 * one through AddVertex, AddTriangle and AddQuad. Compound shapes are made by generating simpler
 * meshes, transforming or flipping them, and appending them. Append shifts the incoming indices
 * and pads the optional arrays so they stay as long as positions. Lathe revolves a 2D profile and
 * underlies Frustum, Cylinder and Cone, while Extrude triangulates its caps by ear clipping.
 * ComputeTangents reads normals and uvs, so those must already be filled for every vertex.
 */
#include "toolkit/geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace modelgen {

namespace {
constexpr float kTwoPi = glm::two_pi<float>();

// Any unit vector perpendicular to n.
glm::vec3 Perpendicular(glm::vec3 n) {
  // Uses the x axis unless n lies within about 25 degrees of it (|n.x| >= 0.9), then y, so the
  // cross product never nears zero for a unit n; for n = (1,0,0) this crosses (0,1,0) with n and
  // gives (0,0,-1).
  glm::vec3 a = std::abs(n.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
  return glm::normalize(glm::cross(a, n));
}

// The quads of a grid of (rows + 1) x (cells + 1) vertices, laid row by row from index 0:
// the cell from vertex a is the quad a, a's neighbour in the next row, the vertex after
// that, a + 1.
void AddGridQuads(MeshData& mesh, uint32_t rows, uint32_t cells) {
  // Each row holds cells + 1 vertices, so the next row's vertex above a is a + columns; for rows
  // 1, cells 2 the cell from vertex 1 is the quad 1, 4, 5, 2.
  const uint32_t columns = cells + 1;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cells; ++c) {
      const uint32_t a = r * columns + c;
      mesh.AddQuad(a, a + columns, a + columns + 1, a + 1);
    }
  }
}

// The six faces of a box: normal, u axis and v axis of each (u x v points along the normal).
const glm::vec3 kBoxFaces[6][3] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};
}  // namespace

// Only the three core arrays grow here; tangents and colours are left as they are, and it is
// Append, Paint, ComputeTangents or AddMesh's padding that bring them to the vertex count.
uint32_t MeshData::AddVertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv) {
  positions.push_back(position);
  normals.push_back(normal);
  uvs.push_back(uv);
  return static_cast<uint32_t>(positions.size() - 1);
}

void MeshData::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
  // Indices are not checked against the vertex count here; AddMesh in the model builder rejects
  // any that run past the vertices.
  indices.insert(indices.end(), {a, b, c});
}

// Splits along the diagonal a-c into (a, b, c) and (a, c, d), both keeping the quad's
// counter-clockwise winding.
void MeshData::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  AddTriangle(a, b, c);
  AddTriangle(a, c, d);
}

void MeshData::Append(const MeshData& other) {
  // The old vertex count becomes the offset for every incoming index at the end.
  const uint32_t base = static_cast<uint32_t>(positions.size());
  const bool had_colors = !colors.empty();
  // If only the incoming mesh has colours, the existing vertices first get opaque white, so the
  // colours inserted below line up with their positions.
  if (!had_colors && !other.colors.empty()) colors.assign(positions.size(), glm::vec4(1.0f));
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  normals.insert(normals.end(), other.normals.begin(), other.normals.end());
  uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
  if (!tangents.empty() || !other.tangents.empty()) {
    // Pads the existing vertices with a default tangent when this mesh had none; e.g. 4 vertices
    // without tangents plus 3 with them give 4 defaults then the 3 copied ones.
    tangents.resize(base, glm::vec4(1, 0, 0, 1));
    if (other.tangents.empty()) {
      tangents.resize(positions.size(), glm::vec4(1, 0, 0, 1));
    } else {
      tangents.insert(tangents.end(), other.tangents.begin(), other.tangents.end());
    }
  }
  if (!colors.empty()) {
    if (other.colors.empty()) {
      colors.resize(positions.size(), glm::vec4(1.0f));
    } else {
      colors.insert(colors.end(), other.colors.begin(), other.colors.end());
    }
  }
  // With base 4, incoming triangle (0, 1, 2) becomes (4, 5, 6).
  for (uint32_t i : other.indices) indices.push_back(base + i);
}

MeshData& MeshData::Transform(const glm::mat4& m) {
  // The inverse transpose keeps normals perpendicular to the surface under non-uniform scaling,
  // where plain m would tilt them.
  const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(m)));
  // A negative determinant means the matrix mirrors, e.g. scale (-1, 1, 1); mirroring turns
  // counter-clockwise triangles clockwise, so below each triangle's last two indices are swapped
  // and tangent handedness is negated.
  const bool mirrored = glm::determinant(glm::mat3(m)) < 0.0f;
  // w = 1 lets the matrix's translation apply to positions; normals and tangents, being
  // directions, use only the 3x3 part.
  for (auto& p : positions) p = glm::vec3(m * glm::vec4(p, 1.0f));
  for (auto& n : normals) n = glm::normalize(normal_matrix * n);
  for (auto& t : tangents) {
    t = glm::vec4(glm::normalize(glm::mat3(m) * glm::vec3(t)), mirrored ? -t.w : t.w);
  }
  if (mirrored) {
    for (size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
  }
  // Returning the mesh allows chaining into Append, as Frustum does.
  return *this;
}

MeshData& MeshData::Paint(glm::vec4 color) {
  // Replaces any earlier colours but only covers the vertices present now.
  colors.assign(positions.size(), color);
  return *this;
}

MeshData& MeshData::FlipFaces() {
  // Swapping the second and third index reverses each complete triangle; the normals are negated
  // to match and w flips because cross(normal, tangent) turns over with the normal.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
  for (auto& n : normals) n = -n;
  for (auto& t : tangents) t.w = -t.w;
  return *this;
}

// Each face gets its own four vertices with the face normal, giving 24 vertices and 12 triangles
// with hard edges.
MeshData Box(glm::vec3 size, float uv_per_unit) {
  MeshData mesh;
  const glm::vec3 h = size * 0.5f;
  for (const auto& face : kBoxFaces) {
    const glm::vec3 n = face[0], u = face[1], v = face[2];
    // The face's extent along its u and v axes; abs because the axes can point along negative
    // directions. For size (2, 1, 4) the +x face has u = (0,0,-1), so su = 4, and sv = 1.
    const float su = std::abs(glm::dot(u, size)), sv = std::abs(glm::dot(v, size));
    // With uv_per_unit 0.5 that +x face spans uv (0,0) to (2, 0.5); with 0 every face spans 0..1.
    const glm::vec2 uv_max = uv_per_unit > 0 ? glm::vec2(su, sv) * uv_per_unit : glm::vec2(1.0f);
    const glm::vec3 centre = n * h;
    const glm::vec3 du = u * (su * 0.5f), dv = v * (sv * 0.5f);
    // Corners go a, b, c, d counter-clockwise seen from outside because u x v is the normal; v is
    // 0 on the +v edge, so the texture stands upright.
    const uint32_t a = mesh.AddVertex(centre - du - dv, n, {0, uv_max.y});
    const uint32_t b = mesh.AddVertex(centre + du - dv, n, {uv_max.x, uv_max.y});
    const uint32_t c = mesh.AddVertex(centre + du + dv, n, {uv_max.x, 0});
    const uint32_t d = mesh.AddVertex(centre - du + dv, n, {0, 0});
    mesh.AddQuad(a, b, c, d);
  }
  return mesh;
}

MeshData BeveledBox(glm::vec3 size, float bevel, int segments) {
  MeshData mesh;
  const glm::vec3 h = size * 0.5f;
  // The bevel cannot exceed the smallest half extent, keeping the inner box non-negative; size (2,
  // 1, 4) with bevel 0.8 gives bevel 0.5 and inner (0.5, 0, 1.5).
  bevel = std::min({bevel, h.x, h.y, h.z});
  segments = std::max(segments, 1);
  const glm::vec3 inner = h - glm::vec3(bevel);
  // Face coordinates from -1 to 1 with the rounded strips resolved by `segments` steps.
  auto coords = [&](float half, float in) {
    std::vector<float> c;
    for (int k = 0; k <= segments; ++k) {
      const float angle = glm::half_pi<float>() * float(k) / float(segments);
      // Runs from -half at k = 0 to -in at k = segments, then mirrored from in to half, so each
      // axis has 2 * (segments + 1) values and the flat middle is one cell; half 1, in 0.5,
      // segments 1 give -1, -0.5, 0.5, 1.
      c.push_back(-in - (half - in) * std::cos(angle));
    }
    for (int k = segments; k >= 0; --k) {
      const float angle = glm::half_pi<float>() * float(k) / float(segments);
      c.push_back(in + (half - in) * std::cos(angle));
    }
    return c;
  };
  for (const auto& face : kBoxFaces) {
    const glm::vec3 n = face[0], u = face[1], v = face[2];
    // Half extents of the box and of the inner box along this face's u, v and normal axes.
    const float hu = std::abs(glm::dot(u, h)), hv = std::abs(glm::dot(v, h));
    const float iu = std::abs(glm::dot(u, inner)), iv = std::abs(glm::dot(v, inner));
    const float hn = std::abs(glm::dot(n, h));
    const std::vector<float> cu = coords(hu, iu), cv = coords(hv, iv);
    const uint32_t base = static_cast<uint32_t>(mesh.positions.size());
    const uint32_t columns = static_cast<uint32_t>(cu.size());
    for (float y : cv) {
      for (float x : cu) {
        // A point of the box's surface, pulled onto the rounded box around the inner box.
        const glm::vec3 p = n * hn + u * x + v * y;
        // q is the inner box's nearest point to p; in the flat middle d runs along the face normal
        // with length bevel, so the position stays on the face plane, while in a strip it bends
        // round the inner edge.
        const glm::vec3 q = glm::clamp(p, -inner, inner);
        glm::vec3 d = p - q;
        const float len = glm::length(d);
        // len is zero only when bevel is zero, and then the face normal is used and the position
        // is p itself.
        const glm::vec3 normal = len > 1e-6f ? d / len : n;
        const glm::vec3 position = q + normal * bevel;
        // Maps -hu..hu to u 0..1 and flips v so that the +v edge is v = 0, like Box.
        mesh.AddVertex(position, normal, {(x + hu) / (2 * hu), 1.0f - (y + hv) / (2 * hv)});
      }
    }
    for (uint32_t j = 0; j + 1 < cv.size(); ++j) {
      for (uint32_t i = 0; i + 1 < columns; ++i) {
        const uint32_t a = base + j * columns + i;
        // Rows advance along v and columns along u, so with u x v along the normal this quad winds
        // counter-clockwise from outside.
        mesh.AddQuad(a, a + 1, a + 1 + columns, a + columns);
      }
    }
  }
  return mesh;
}

MeshData UvSphere(float radius, int rings, int segments) {
  MeshData mesh;
  rings = std::max(rings, 2);
  segments = std::max(segments, 3);
  // theta runs from the +y pole (0) to the -y pole (pi); phi starts at +z. Each row has segments +
  // 1 vertices, so the seam column is doubled at u = 0 and u = 1 and the texture does not wrap
  // back.
  for (int r = 0; r <= rings; ++r) {
    const float v = float(r) / float(rings);
    const float theta = v * glm::pi<float>();
    for (int s = 0; s <= segments; ++s) {
      const float u = float(s) / float(segments);
      const float phi = u * kTwoPi;
      const glm::vec3 n(std::sin(theta) * std::sin(phi), std::cos(theta),
                        std::sin(theta) * std::cos(phi));
      mesh.AddVertex(n * radius, n, {u, v});
    }
  }
  const uint32_t columns = uint32_t(segments + 1);
  for (uint32_t r = 0; r < uint32_t(rings); ++r) {
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
      const uint32_t a = r * columns + s;
      const uint32_t below = a + columns;
      // At the top row a and a + 1 are both at the pole, making this triangle zero-sized, so it is
      // left out; likewise below and below + 1 meet at the bottom pole. rings 2 and segments 3
      // give 12 vertices and 6 triangles.
      if (r != 0) mesh.AddTriangle(a, below, a + 1);
      if (r + 1 != uint32_t(rings)) mesh.AddTriangle(a + 1, below, below + 1);
    }
  }
  return mesh;
}

MeshData Disc(float radius, int segments) {
  MeshData mesh;
  segments = std::max(segments, 3);
  // The centre is vertex 0 of the fresh mesh, so the rim vertex s sits at index 1 + s.
  const uint32_t centre = mesh.AddVertex({0, 0, 0}, {0, 1, 0}, {0.5f, 0.5f});
  for (int s = 0; s <= segments; ++s) {
    const float a = kTwoPi * float(s) / float(segments);
    // The rim starts at +z and turns towards +x; the last rim vertex repeats the first at angle 2
    // pi so the fan closes.
    const glm::vec3 p(std::sin(a) * radius, 0, std::cos(a) * radius);
    mesh.AddVertex(p, {0, 1, 0}, {0.5f + 0.5f * std::sin(a), 0.5f - 0.5f * std::cos(a)});
  }
  // For segments 4 the first fan triangle is centre, +z, +x, whose cross product points along +y,
  // matching the normal.
  for (uint32_t s = 0; s < uint32_t(segments); ++s) mesh.AddTriangle(centre, centre + 1 + s, centre + 2 + s);
  return mesh;
}

MeshData Frustum(float bottom_radius, float top_radius, float height, int segments, bool caps) {
  const float y0 = -height * 0.5f, y1 = height * 0.5f;
  // A two-point sharp lathe gives the side wall with one flat normal per slope; for a cone that
  // normal tilts upwards.
  MeshData mesh = Lathe({{bottom_radius, y0}, {top_radius, y1}}, segments, true);
  if (caps) {
    // The matrix, given by columns, only translates the disc up to the top; a cap is skipped for a
    // zero radius, as at a cone's apex.
    if (top_radius > 0) mesh.Append(Disc(top_radius, segments).Transform(
        glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, y1, 0, 1))));
    if (bottom_radius > 0) {
      MeshData bottom = Disc(bottom_radius, segments);
      // The bottom cap is flipped to face -y, then moved down by setting y directly, since the
      // disc lies at y = 0.
      bottom.FlipFaces();
      for (auto& p : bottom.positions) p.y = y0;
      mesh.Append(bottom);
    }
  }
  return mesh;
}

MeshData Cylinder(float radius, float height, int segments, bool caps) {
  return Frustum(radius, radius, height, segments, caps);
}

MeshData Cone(float radius, float height, int segments, bool cap) {
  return Frustum(radius, 0.0f, height, segments, cap);
}

MeshData Torus(float major_radius, float minor_radius, int major_segments, int minor_segments) {
  MeshData mesh;
  major_segments = std::max(major_segments, 3);
  minor_segments = std::max(minor_segments, 3);
  for (int i = 0; i <= major_segments; ++i) {
    const float u = float(i) / float(major_segments);
    const float a = u * kTwoPi;
    const glm::vec3 centre(std::sin(a) * major_radius, 0, std::cos(a) * major_radius);
    const glm::vec3 out(std::sin(a), 0, std::cos(a));
    for (int j = 0; j <= minor_segments; ++j) {
      const float v = float(j) / float(minor_segments);
      const float b = v * kTwoPi;
      // The tube normal leans between the outward direction and +y by angle b; the vertex sits
      // minor_radius along it from the tube's centre.
      const glm::vec3 n = out * std::cos(b) + glm::vec3(0, 1, 0) * std::sin(b);
      mesh.AddVertex(centre + n * minor_radius, n, {u, v});
    }
  }
  // Each grid row is one major step of minor_segments + 1 vertices, with the seams doubled in both
  // directions.
  AddGridQuads(mesh, uint32_t(major_segments), uint32_t(minor_segments));
  return mesh;
}

MeshData Lathe(const std::vector<glm::vec2>& profile, int segments, bool sharp) {
  MeshData mesh;
  // At least two points are needed to form one profile segment.
  if (profile.size() < 2) throw std::invalid_argument("Lathe needs two profile points");
  segments = std::max(segments, 3);
  // Profile length for the v coordinate.
  std::vector<float> along(profile.size(), 0.0f);
  for (size_t k = 1; k < profile.size(); ++k)
    along[k] = along[k - 1] + glm::length(profile[k] - profile[k - 1]);
  // The floor avoids dividing by zero when all profile points coincide.
  const float total = std::max(along.back(), 1e-6f);
  auto segment_normal = [&](size_t k) {  // outward normal of segment k..k+1 in (r, y)
    // The tiny nudge keeps a zero-length segment from normalising a zero vector; (dr, dy) turned
    // clockwise is outward, so a segment going straight up gets (1, 0).
    const glm::vec2 d = glm::normalize(profile[k + 1] - profile[k] + glm::vec2(1e-9f, 0));
    return glm::vec2(d.y, -d.x);
  };
  auto ring = [&](size_t k, glm::vec2 n2, uint32_t& first) {
    first = static_cast<uint32_t>(mesh.positions.size());
    for (int s = 0; s <= segments; ++s) {
      const float u = float(s) / float(segments);
      const float a = u * kTwoPi;
      const float c = std::cos(a), sn = std::sin(a);
      // The same angle convention as Disc: radius r at angle a lands at (r sin a, y, r cos a), and
      // the normal is revolved the same way.
      const glm::vec3 p(profile[k].x * sn, profile[k].y, profile[k].x * c);
      glm::vec3 n(n2.x * sn, n2.y, n2.x * c);
      n = glm::length(n) > 1e-6f ? glm::normalize(n) : glm::vec3(0, 1, 0);
      mesh.AddVertex(p, n, {u, 1.0f - along[k] / total});
    }
  };
  const uint32_t columns = uint32_t(segments + 1);
  // Joins two rings with one quad per segment, lower ring first so the quads wind
  // counter-clockwise from outside for a profile going upwards.
  auto strip = [&](uint32_t lower, uint32_t upper) {
    for (uint32_t s = 0; s < uint32_t(segments); ++s)
      mesh.AddQuad(lower + s, lower + s + 1, upper + s + 1, upper + s);
  };
  if (sharp) {
    // Each segment gets two rings of its own with its segment normal, doubling the vertices at
    // inner points so the normals break there.
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
      uint32_t lower, upper;
      const glm::vec2 n2 = segment_normal(k);
      ring(k, n2, lower);
      ring(k + 1, n2, upper);
      strip(lower, upper);
    }
  } else {
    std::vector<uint32_t> rings(profile.size());
    for (size_t k = 0; k < profile.size(); ++k) {
      glm::vec2 n2(0.0f);
      // An inner point averages its two segment normals: a vertical segment (1, 0) meeting a flat
      // one (0, 1) gives a 45-degree normal; ends use their single segment.
      if (k > 0) n2 += segment_normal(k - 1);
      if (k + 1 < profile.size()) n2 += segment_normal(k);
      // When the two normals cancel, as where the profile doubles back, the normal falls back to
      // pointing straight out.
      n2 = glm::length(n2) > 1e-6f ? glm::normalize(n2) : glm::vec2(1, 0);
      ring(k, n2, rings[k]);
    }
    for (size_t k = 0; k + 1 < profile.size(); ++k) strip(rings[k], rings[k + 1]);
  }
  (void)columns;
  return mesh;
}

namespace {
// The z part of the 2D cross product: positive when b turns counter-clockwise from a.
float Cross2(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

bool InTriangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  // True inside or on the edges of a counter-clockwise triangle, since each test accepts zero.
  return Cross2(b - a, p - a) >= 0 && Cross2(c - b, p - b) >= 0 && Cross2(a - c, p - c) >= 0;
}

// Ear clipping of a simple counter-clockwise polygon: triangles as polygon indices.
std::vector<uint32_t> Triangulate(const std::vector<glm::vec2>& polygon) {
  std::vector<uint32_t> result;
  // Polygon indices not yet clipped off; the guard caps the passes at the squared point count.
  std::vector<uint32_t> remaining(polygon.size());
  for (uint32_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
  size_t guard = 0;
  while (remaining.size() > 3 && guard++ < polygon.size() * polygon.size()) {
    bool clipped = false;
    for (size_t i = 0; i < remaining.size(); ++i) {
      const uint32_t ia = remaining[(i + remaining.size() - 1) % remaining.size()];
      const uint32_t ib = remaining[i];
      const uint32_t ic = remaining[(i + 1) % remaining.size()];
      const glm::vec2 a = polygon[ia], b = polygon[ib], c = polygon[ic];
      // A clockwise or straight corner cannot be an ear; a straight one would also give a
      // zero-area triangle.
      if (Cross2(b - a, c - b) <= 0) continue;  // reflex corner
      bool ear = true;
      for (uint32_t other : remaining) {
        if (other == ia || other == ib || other == ic) continue;
        if (InTriangle(polygon[other], a, b, c)) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      // Square (0,0), (1,0), (1,1), (0,1): the first corner (3, 0, 1) contains no other point, so
      // it is clipped, leaving 1, 2, 3 for the last triangle.
      result.insert(result.end(), {ia, ib, ic});
      remaining.erase(remaining.begin() + std::ptrdiff_t(i));
      clipped = true;
      break;
    }
    // A pass with no ear ends the loop; the points still remaining then get no triangles unless
    // exactly three are left.
    if (!clipped) break;
  }
  if (remaining.size() == 3) result.insert(result.end(), {remaining[0], remaining[1], remaining[2]});
  return result;
}
}  // namespace

MeshData Extrude(const std::vector<glm::vec2>& polygon, float depth, bool caps) {
  MeshData mesh;
  const float z0 = -depth * 0.5f, z1 = depth * 0.5f;
  // The bounding rectangle maps cap points to 0..1 texture coordinates; the extent is floored so a
  // flat polygon does not divide by zero.
  glm::vec2 lo(1e30f), hi(-1e30f);
  for (auto p : polygon) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  const glm::vec2 extent = glm::max(hi - lo, glm::vec2(1e-6f));
  float perimeter = 0;
  for (size_t i = 0; i < polygon.size(); ++i)
    perimeter += glm::length(polygon[(i + 1) % polygon.size()] - polygon[i]);
  float run = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const glm::vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    const glm::vec2 d = glm::normalize(b - a + glm::vec2(1e-9f, 0));
    // For a counter-clockwise polygon (d.y, -d.x) points outward; an edge along +x gets normal (0,
    // -1, 0).
    const glm::vec3 n(d.y, -d.x, 0);
    // u runs along the perimeter from 0 to 1 so the texture wraps the sides once; each edge gets
    // its own four vertices for flat sides.
    const float u0 = run / perimeter;
    run += glm::length(b - a);
    const float u1 = run / perimeter;
    const uint32_t v0 = mesh.AddVertex({a, z0}, n, {u0, 1});
    const uint32_t v1 = mesh.AddVertex({b, z0}, n, {u1, 1});
    const uint32_t v2 = mesh.AddVertex({b, z1}, n, {u1, 0});
    const uint32_t v3 = mesh.AddVertex({a, z1}, n, {u0, 0});
    mesh.AddQuad(v0, v1, v2, v3);
  }
  if (caps) {
    const std::vector<uint32_t> tris = Triangulate(polygon);
    for (int side = 0; side < 2; ++side) {
      // The front cap at +depth/2 faces +z and takes the triangulation as it is; the back cap
      // reverses each triangle and mirrors u so the texture reads the same way from -z.
      const float z = side == 0 ? z1 : z0;
      const glm::vec3 n(0, 0, side == 0 ? 1 : -1);
      const uint32_t base = static_cast<uint32_t>(mesh.positions.size());
      for (auto p : polygon) {
        const glm::vec2 t = (p - lo) / extent;
        mesh.AddVertex({p, z}, n, {side == 0 ? t.x : 1 - t.x, 1 - t.y});
      }
      for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        if (side == 0) mesh.AddTriangle(base + tris[i], base + tris[i + 1], base + tris[i + 2]);
        else mesh.AddTriangle(base + tris[i], base + tris[i + 2], base + tris[i + 1]);
      }
    }
  }
  return mesh;
}

MeshData Grid(float width, float depth, int nx, int nz, float uv_repeat) {
  MeshData mesh;
  nx = std::max(nx, 1);
  nz = std::max(nz, 1);
  for (int j = 0; j <= nz; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const float u = float(i) / float(nx), v = float(j) / float(nz);
      // Vertices go row by row along x, then z, centred on the origin.
      mesh.AddVertex({(u - 0.5f) * width, 0, (v - 0.5f) * depth}, {0, 1, 0},
                     {u * uv_repeat, v * uv_repeat});
    }
  }
  // Each cell is quad a, a + row (+z), a + row + 1, a + 1, which winds counter-clockwise seen from
  // +y.
  AddGridQuads(mesh, uint32_t(nz), uint32_t(nx));
  return mesh;
}

void ComputeSmoothNormals(MeshData& mesh) {
  mesh.normals.assign(mesh.positions.size(), glm::vec3(0.0f));
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
    // The cross product's length is twice the triangle's area, so larger triangles weigh more in
    // the sum.
    const glm::vec3 n = glm::cross(mesh.positions[b] - mesh.positions[a],
                                   mesh.positions[c] - mesh.positions[a]);
    mesh.normals[a] += n;
    mesh.normals[b] += n;
    mesh.normals[c] += n;
  }
  // Only vertices sharing an index are averaged; split vertices such as Box's keep one face's
  // normal, and vertices in no triangle get +y.
  for (auto& n : mesh.normals) n = glm::length(n) > 1e-12f ? glm::normalize(n) : glm::vec3(0, 1, 0);
}

void ComputeTangents(MeshData& mesh) {
  const size_t count = mesh.positions.size();
  std::vector<glm::vec3> tan(count, glm::vec3(0.0f)), bit(count, glm::vec3(0.0f));
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const uint32_t ia = mesh.indices[i], ib = mesh.indices[i + 1], ic = mesh.indices[i + 2];
    const glm::vec3 e1 = mesh.positions[ib] - mesh.positions[ia];
    const glm::vec3 e2 = mesh.positions[ic] - mesh.positions[ia];
    const glm::vec2 d1 = mesh.uvs[ib] - mesh.uvs[ia];
    const glm::vec2 d2 = mesh.uvs[ic] - mesh.uvs[ia];
    // Solves e1 = t * d1.x + b * d1.y and e2 = t * d2.x + b * d2.y for t and b; with d1 = (1, 0)
    // and d2 = (0, 1) this gives t = e1, b = e2.
    const float det = d1.x * d2.y - d2.x * d1.y;
    // A triangle whose texture coordinates are collinear or equal has no defined direction and
    // adds nothing.
    if (std::abs(det) < 1e-12f) continue;
    const float r = 1.0f / det;
    const glm::vec3 t = (e1 * d2.y - e2 * d1.y) * r;
    const glm::vec3 b = (e2 * d1.x - e1 * d2.x) * r;
    for (uint32_t v : {ia, ib, ic}) {
      tan[v] += t;
      bit[v] += b;
    }
  }
  mesh.tangents.resize(count);
  for (size_t v = 0; v < count; ++v) {
    const glm::vec3 n = mesh.normals[v];
    // Removes the part along the normal so the tangent lies in the surface; a vertex with no
    // usable tangent gets any perpendicular.
    glm::vec3 t = tan[v] - n * glm::dot(n, tan[v]);
    t = glm::length(t) > 1e-8f ? glm::normalize(t) : Perpendicular(n);
    // w is the sign that makes w * cross(n, t) point the way of the accumulated bitangent, so
    // mirrored texture layouts get -1.
    const float w = glm::dot(glm::cross(n, t), bit[v]) < 0.0f ? -1.0f : 1.0f;
    mesh.tangents[v] = glm::vec4(t, w);
  }
}

void Bounds(const MeshData& mesh, glm::vec3& min, glm::vec3& max) {
  // With no positions min stays above max, which marks an empty mesh.
  min = glm::vec3(1e30f);
  max = glm::vec3(-1e30f);
  for (auto p : mesh.positions) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
}

}  // namespace modelgen
