// The models of the space-agency productions: the desert planet that turns under the
// spectrum train, the orange gas giant inside the ring ribbons, and the interstellar
// probe (bus, high-gain dish, solar wings, booms and power unit).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>

#include "registry.h"
#include "toolkit/geometry.h"
#include "toolkit/paint.h"

using namespace modelgen;

namespace {

constexpr float kPi = 3.14159265f;

// Value noise on a 3D lattice, so that a sphere's picture has neither a seam at the
// date line nor a pinch at the poles when it is painted from the sphere's own points.
float Hash3(int x, int y, int z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h = (h << 11) | (h >> 21);
  h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

float Noise3(glm::vec3 p, uint32_t seed) {
  const glm::vec3 f = glm::floor(p);
  const glm::ivec3 i(f);
  const glm::vec3 t = p - f;
  const glm::vec3 u = t * t * (3.0f - 2.0f * t);
  float c[2][2][2];
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int n = 0; n < 2; ++n) c[k][j][n] = Hash3(i.x + n, i.y + j, i.z + k, seed);
  const float x00 = glm::mix(c[0][0][0], c[0][0][1], u.x), x10 = glm::mix(c[0][1][0], c[0][1][1], u.x);
  const float x01 = glm::mix(c[1][0][0], c[1][0][1], u.x), x11 = glm::mix(c[1][1][0], c[1][1][1], u.x);
  return glm::mix(glm::mix(x00, x10, u.y), glm::mix(x01, x11, u.y), u.z);
}

float Fbm3(glm::vec3 p, int octaves, uint32_t seed) {
  float sum = 0.0f, amp = 0.5f, norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * Noise3(p, seed + o * 101u);
    norm += amp;
    p *= 2.03f;
    amp *= 0.5f;
  }
  return sum / norm;
}

float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// An equirectangular picture painted from the point of the unit sphere under each pixel;
// the point is the one UvSphere puts at that texture coordinate.
Image PaintSphere(int height, const std::function<glm::vec3(glm::vec3, float)>& colour) {
  return Paint(height * 2, height, [&](glm::vec2 uv) {
    const float lat = kPi * (0.5f - uv.y);
    const float lon = 2.0f * kPi * uv.x;
    const glm::vec3 p(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
    return glm::vec4(glm::clamp(colour(p, lat), 0.0f, 1.0f), 1.0f);
  });
}

// Sand, dunes and dark rock with pale salt crusts round brine-filled basins.
Image DesertPicture(int height) {
  const glm::vec3 salt(0.86f, 0.90f, 0.88f), brine(0.32f, 0.55f, 0.58f), sand(0.80f, 0.60f, 0.36f),
      dune(0.66f, 0.44f, 0.24f), rock(0.36f, 0.24f, 0.16f);
  return PaintSphere(height, [&](glm::vec3 p, float) {
    const float h = Fbm3(p * 2.2f + glm::vec3(7, 0, 0), 6, 11);
    const float fine = Fbm3(p * 14.0f, 3, 29);
    const float ripples = 0.5f + 0.5f * std::sin((p.x * 3 + p.z * 2 + h * 4) * 40.0f);
    glm::vec3 c = glm::mix(dune, sand, Smooth(0.35f, 0.6f, h + 0.1f * fine));
    c = glm::mix(c, glm::mix(c, dune, 0.5f), 0.25f * ripples * Smooth(0.45f, 0.7f, h));
    c = glm::mix(c, rock, Smooth(0.62f, 0.78f, h + 0.08f * fine));
    c = glm::mix(c, salt, Smooth(0.40f, 0.33f, h));
    c = glm::mix(c, brine, Smooth(0.31f, 0.25f, h));
    return c * (0.85f + 0.3f * (fine - 0.5f));
  });
}

// Cloud bands of cream, orange and rust, turbulent at their edges, with a great storm.
Image GasPicture(int height) {
  const glm::vec3 cream(0.98f, 0.86f, 0.66f), orange(0.93f, 0.52f, 0.18f), rust(0.62f, 0.26f, 0.10f),
      dark(0.36f, 0.16f, 0.08f);
  const glm::vec3 storm_at(std::cos(-0.35f) * std::sin(0.9f), std::sin(-0.35f), std::cos(-0.35f) * std::cos(0.9f));
  return PaintSphere(height, [&](glm::vec3 p, float lat) {
    const float turb = Fbm3(p * glm::vec3(2.5f, 7.0f, 2.5f), 4, 7) - 0.5f;
    const float l = lat + 0.12f * turb;
    const float band = 0.5f + 0.5f * std::sin(l * 18.0f) * std::cos(l * 5.0f + 1.3f);
    glm::vec3 c = glm::mix(orange, cream, Smooth(0.35f, 0.75f, band));
    c = glm::mix(c, rust, Smooth(0.72f, 0.95f, 0.5f + 0.5f * std::sin(l * 41.0f + turb * 6.0f)));
    c = glm::mix(c, dark, 0.35f * Smooth(0.55f, 1.0f, std::fabs(std::sin(lat))));
    const glm::vec3 s = p - storm_at;
    const float d = std::sqrt(s.x * s.x / 0.09f + s.y * s.y / 0.02f + s.z * s.z / 0.09f);
    const float storm = Smooth(1.0f, 0.55f, d + 0.15f * turb);
    return glm::mix(c, glm::mix(rust, cream, Smooth(0.2f, 0.9f, 0.5f + 0.5f * std::sin(d * 14.0f))), storm);
  });
}

void BuildPlanet(ModelBuilder& b, const Image& picture, const char* texture_name, float radius,
                 float roughness) {
  MaterialSpec m;
  m.name = "Surface";
  m.base_color = glm::vec4(1.0f);
  m.metallic = 0.0f;
  m.roughness = roughness;
  m.base_color_texture = b.AddTexture(picture, texture_name);
  const int material = b.AddMaterial(m);
  const int mesh = b.AddMesh("Planet", UvSphere(radius, 48, 96), material);
  b.AddMeshNode("Planet", mesh);
}

void BuildDesertPlanet(ModelBuilder& b) { BuildPlanet(b, DesertPicture(512), "desert_surface", 2.5f, 0.95f); }

void BuildGasPlanet(ModelBuilder& b) { BuildPlanet(b, GasPicture(512), "gas_bands", 1.0f, 0.8f); }

// Crinkled gold foil: fractal noise, tiling.
Image FoilPicture(int size) {
  return Paint(size, size, [](glm::vec2 uv) {
    const float n = Fractal(uv * 8.0f, 41, 5, 8);
    const float k = 0.65f + 0.7f * (n - 0.5f) * 2.0f;
    return glm::vec4(0.95f * k, 0.72f * k, 0.28f * k, 1.0f);
  });
}

// Blue solar cells in a silver frame, eight by eight.
Image CellPicture(int size) {
  return Paint(size, size, [](glm::vec2 uv) {
    const glm::vec2 c = uv * 8.0f;
    const glm::vec2 f = c - glm::floor(c);
    if (f.x < 0.06f || f.y < 0.06f) return glm::vec4(0.75f, 0.76f, 0.80f, 1.0f);
    if (std::fabs(f.x - 0.5f) < 0.015f) return glm::vec4(0.55f, 0.6f, 0.7f, 1.0f);
    const float sheen = 0.85f + 0.15f * Hash3(static_cast<int>(c.x), static_cast<int>(c.y), 0, 5);
    return glm::vec4(0.08f * sheen, 0.14f * sheen, 0.42f * sheen, 1.0f);
  });
}

// A bar between two points on one axis, of square section `thick`.
MeshData Bar(glm::vec3 a, glm::vec3 b, float thick) {
  const glm::vec3 size = glm::max(glm::abs(b - a), glm::vec3(thick));
  return Box(size).Transform(glm::translate(glm::mat4(1.0f), (a + b) * 0.5f));
}

void BuildProbe(ModelBuilder& b) {
  MaterialSpec foil;
  foil.name = "Foil";
  foil.metallic = 0.9f;
  foil.roughness = 0.35f;
  foil.base_color_texture = b.AddTexture(FoilPicture(256), "gold_foil");
  MaterialSpec dish;
  dish.name = "DishWhite";
  dish.base_color = {0.92f, 0.92f, 0.9f, 1.0f};
  dish.roughness = 0.45f;
  MaterialSpec cells;
  cells.name = "SolarCells";
  cells.metallic = 0.3f;
  cells.roughness = 0.3f;
  cells.base_color_texture = b.AddTexture(CellPicture(256), "solar_cells");
  MaterialSpec metal;
  metal.name = "Metal";
  metal.base_color = {0.7f, 0.7f, 0.72f, 1.0f};
  metal.metallic = 0.8f;
  metal.roughness = 0.4f;
  MaterialSpec dark;
  dark.name = "DarkMetal";
  dark.base_color = {0.18f, 0.18f, 0.2f, 1.0f};
  dark.metallic = 0.6f;
  dark.roughness = 0.5f;
  const int m_foil = b.AddMaterial(foil), m_dish = b.AddMaterial(dish), m_cells = b.AddMaterial(cells),
            m_metal = b.AddMaterial(metal), m_dark = b.AddMaterial(dark);

  const int root = b.AddNode({.name = "Probe"});

  // Ten-sided bus with flat sides.
  MeshData bus = Frustum(0.55f, 0.55f, 0.4f, 10, true);
  b.AddMeshNode("Bus", b.AddMesh("Bus", bus, m_foil), root);

  // The high-gain dish above the bus, opening upward: a paraboloid shell with a rim.
  std::vector<glm::vec2> profile;
  for (int i = 0; i <= 12; ++i) {
    const float t = i / 12.0f;
    profile.push_back({std::max(1.25f * t, 0.001f), 0.32f * t * t});
  }
  MeshData inside = Lathe(profile, 48);
  MeshData shell = inside;
  shell.FlipFaces().Transform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.02f, 0.0f)));
  inside.Append(shell);
  inside.Append(Torus(1.25f, 0.025f, 48, 6).Transform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.31f, 0.0f))));
  b.AddMeshNode("Dish", b.AddMesh("Dish", inside, m_dish), root, glm::vec3(0.0f, 0.24f, 0.0f));

  // Feed horn on the dish axis, held by three legs from the rim.
  MeshData feed = Cylinder(0.05f, 0.76f, 12, true).Transform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.62f, 0.0f)));
  feed.Append(Frustum(0.06f, 0.14f, 0.1f, 16, true).Transform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.04f, 0.0f))));
  for (int k = 0; k < 3; ++k) {
    const float a = 2.0943951f * k;
    const glm::vec3 rim(1.2f * std::sin(a), 0.55f, 1.2f * std::cos(a));
    const glm::vec3 top(0.0f, 1.0f, 0.0f);
    const glm::vec3 d = top - rim;
    const float len = glm::length(d);
    // A thin cylinder from the rim to the feed.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), (rim + top) * 0.5f);
    const glm::vec3 axis = glm::cross(glm::vec3(0, 1, 0), d / len);
    m = glm::rotate(m, std::acos(std::clamp(d.y / len, -1.0f, 1.0f)), glm::normalize(axis));
    feed.Append(Cylinder(0.012f, len, 6, false).Transform(m));
  }
  b.AddMeshNode("Feed", b.AddMesh("Feed", feed, m_metal), root);

  // Solar wings on struts along x.
  MeshData wings;
  for (const float side : {1.0f, -1.0f}) {
    wings.Append(Box(glm::vec3(1.6f, 0.03f, 0.84f)).Transform(glm::translate(glm::mat4(1.0f), glm::vec3(side * 1.55f, 0, 0))));
  }
  b.AddMeshNode("SolarPanels", b.AddMesh("SolarPanels", wings, m_cells), root);

  // Struts, the magnetometer boom along -z with its sensor, the power boom along +z.
  MeshData booms;
  for (const float side : {1.0f, -1.0f}) booms.Append(Bar({side * 0.5f, 0, 0}, {side * 0.78f, 0, 0}, 0.06f));
  booms.Append(Bar({0, -0.05f, -0.5f}, {0, -0.05f, -3.0f}, 0.025f));
  booms.Append(Box(glm::vec3(0.1f)).Transform(glm::translate(glm::mat4(1.0f), glm::vec3(0, -0.05f, -3.0f))));
  booms.Append(Bar({0, -0.1f, 0.5f}, {0, -0.1f, 1.45f}, 0.05f));
  b.AddMeshNode("Booms", b.AddMesh("Booms", booms, m_metal), root);

  // The power unit: a finned can lying along z at the end of its boom.
  MeshData rtg = Cylinder(0.12f, 0.7f, 12, true);
  for (int k = 0; k < 6; ++k) {
    const float a = kPi / 3.0f * k;
    rtg.Append(Box(glm::vec3(0.02f, 0.6f, 0.12f))
                   .Transform(glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.17f * std::sin(a), 0.0f, 0.17f * std::cos(a))),
                                          a, glm::vec3(0, 1, 0))));
  }
  rtg.Transform(glm::rotate(glm::mat4(1.0f), kPi * 0.5f, glm::vec3(1, 0, 0)));
  b.AddMeshNode("PowerUnit", b.AddMesh("PowerUnit", rtg, m_dark), root, glm::vec3(0.0f, -0.1f, 1.8f));
}

}  // namespace

OXTRELLE_MODEL("data/models/zendrift/gh22_pexa11/Dead Sea Desert Planet.glb", BuildDesertPlanet);
OXTRELLE_MODEL("data/models/zendrift/gh22_pexa11/Orange Gas Planet.glb", BuildGasPlanet);
OXTRELLE_MODEL("data/models/zendrift/gh22_dren/Probe5_textured.glb", BuildProbe);
