// The Earth globe and the RS-8025 deep-space relay station with its two dish antennas.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>

#include "model_desc.h"

namespace models {

namespace {

constexpr float kPi = 3.14159265358979f;

// Smooth 3-D value noise from an integer hash; deterministic on every machine.
uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  uint32_t h = seed ^ 0x9e3779b9u;
  for (int32_t v : {x, y, z}) {
    h ^= uint32_t(v) + 0x7f4a7c15u + (h << 6) + (h >> 2);
    h *= 0x85ebca6bu;
    h ^= h >> 13;
  }
  h *= 0xc2b2ae35u;
  return h ^ (h >> 16);
}

float ValueNoise(glm::vec3 p, uint32_t seed) {
  const glm::vec3 f = glm::floor(p);
  const glm::vec3 t = p - f;
  const glm::vec3 s = t * t * (3.0f - 2.0f * t);
  const int32_t x = int32_t(f.x), y = int32_t(f.y), z = int32_t(f.z);
  float corners[8];
  for (int i = 0; i < 8; ++i)
    corners[i] = float(Hash(x + (i & 1), y + ((i >> 1) & 1), z + (i >> 2), seed)) / 4294967295.0f;
  auto lerp = [](float a, float b, float k) { return a + (b - a) * k; };
  const float x00 = lerp(corners[0], corners[1], s.x), x10 = lerp(corners[2], corners[3], s.x);
  const float x01 = lerp(corners[4], corners[5], s.x), x11 = lerp(corners[6], corners[7], s.x);
  return lerp(lerp(x00, x10, s.y), lerp(x01, x11, s.y), s.z) * 2.0f - 1.0f;
}

float Fbm(glm::vec3 p, int octaves, uint32_t seed) {
  float sum = 0, amp = 0.5f;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise(p, seed + uint32_t(i) * 101u);
    p *= 2.03f;
    amp *= 0.5f;
  }
  return sum;
}

uint8_t Byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The globe's surface colour (sRGB) and, separately, its cloud cover, for a direction.
glm::vec3 Surface(glm::vec3 d) {
  const float land = Fbm(d * 1.6f + glm::vec3(3.1f, 0.4f, 7.7f), 6, 11u) - 0.06f;
  const float lat = std::fabs(d.y);
  if (lat > 0.9f - 0.05f * Fbm(d * 6.0f, 3, 12u)) return {0.92f, 0.94f, 0.97f};  // ice caps
  if (land < 0.0f) {
    const float depth = std::clamp(-land * 4.0f, 0.0f, 1.0f);
    return glm::mix(glm::vec3(0.06f, 0.26f, 0.42f), glm::vec3(0.02f, 0.08f, 0.22f), depth);
  }
  const float dry = std::clamp(Fbm(d * 3.0f + glm::vec3(9, 2, 5), 4, 13u) * 1.5f + 0.4f - lat * 0.6f, 0.0f, 1.0f);
  glm::vec3 c = glm::mix(glm::vec3(0.13f, 0.30f, 0.10f), glm::vec3(0.62f, 0.52f, 0.34f), dry);
  if (land > 0.22f) c = glm::mix(c, glm::vec3(0.45f, 0.40f, 0.36f), std::clamp((land - 0.22f) * 5.0f, 0.0f, 1.0f));
  return c;
}

float Clouds(glm::vec3 d) {
  const float n = Fbm(glm::vec3(d.x * 2.5f, d.y * 6.0f, d.z * 2.5f) + glm::vec3(1, 5, 2), 6, 21u);
  return std::clamp((n + 0.05f) * 2.2f, 0.0f, 1.0f);
}

// Direction of a texel of the equirectangular map, matching shapes::Sphere's mapping
// (u = 0 at -x, v = 0 at the top row of the picture = north, since glTF's v runs down).
glm::vec3 Direction(int x, int y, int w, int h) {
  const float lon = 2 * kPi * (float(x) + 0.5f) / float(w);
  const float lat = kPi / 2 - kPi * (float(y) + 0.5f) / float(h);
  return {-std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
}

MaterialDesc Paint(const char* name, glm::vec3 c, float metallic, float roughness) {
  MaterialDesc m;
  m.name = name;
  m.base_color = glm::vec4(c, 1.0f);
  m.metallic = metallic;
  m.roughness = roughness;
  return m;
}

glm::mat4 At(glm::vec3 p) { return glm::translate(glm::mat4(1.0f), p); }

}  // namespace

ModelDesc EarthGlobe() {
  ModelDesc m;
  constexpr int kW = 1024, kH = 512;
  MaterialDesc surface = Paint("Earth Surface", {1, 1, 1}, 0.0f, 0.75f);
  surface.base_picture = {kW, kH, 3, std::vector<uint8_t>(size_t(kW) * kH * 3)};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const glm::vec3 d = Direction(x, y, kW, kH);
      const glm::vec3 c = Surface(d);
      // Clouds are painted onto the surface: one opaque shell draws in every pass.
      const glm::vec3 shaded = glm::mix(c, glm::vec3(0.95f), Clouds(d) * 0.8f);
      uint8_t* s = &surface.base_picture.pixels[(size_t(y) * kW + size_t(x)) * 3];
      s[0] = Byte(shaded.r), s[1] = Byte(shaded.g), s[2] = Byte(shaded.b);
    }
  }
  const int surface_material = m.Material(surface);
  // Radius 4: the Earth scene enlarges it a hundredfold beside the origin.
  const int earth = m.Node("Earth");
  shapes::Mesh globe = shapes::Sphere(4.0f, 96, 48);
  for (glm::vec2& uv : globe.uvs) uv.y = 1.0f - uv.y;  // picture rows run north to south
  m.Add(earth, surface_material, globe);
  return m;
}

ModelDesc RelayStation() {
  ModelDesc m;
  const int hull = m.Material(Paint("Hull", {0.78f, 0.79f, 0.8f}, 0.6f, 0.35f));
  const int dark = m.Material(Paint("Hull Dark", {0.12f, 0.12f, 0.14f}, 0.7f, 0.45f));
  const int gold = m.Material(Paint("Foil", {0.85f, 0.62f, 0.2f}, 1.0f, 0.3f));
  const int panel = m.Material(Paint("Solar Cells", {0.03f, 0.07f, 0.22f}, 0.9f, 0.2f));
  const int dish = m.Material(Paint("Dish", {0.9f, 0.9f, 0.88f}, 0.3f, 0.3f));
  MaterialDesc beacon = Paint("Beacon", {1.0f, 0.2f, 0.15f}, 0.0f, 0.5f);
  beacon.emissive = {1.0f, 0.15f, 0.1f};
  const int lamp = m.Material(beacon);

  // The station body: a long hub along x behind the letter wheels, with modules,
  // a truss carrying solar wings, and two masts for the antennas.
  const int body = m.Node("Station Hub", -1, {0, 13, -42});
  const glm::mat4 along_x = glm::rotate(glm::mat4(1.0f), -kPi / 2, glm::vec3(0, 0, 1));
  m.Add(body, hull, shapes::Lathe({{0, -16}, {2.2f, -15.5f}, {3.0f, -14}, {3.0f, 14}, {2.2f, 15.5f}, {0, 16}}, 36),
        along_x);
  for (float x : {-9.0f, 0.0f, 9.0f}) m.Add(body, dark, shapes::Cylinder(3.05f, -0.6f, 0.6f, 36, false), along_x * At({0, x, 0}));
  // Modules hanging below and above the hub.
  m.Add(body, gold, shapes::Cylinder(1.8f, -9, -2.5f, 28), At({-5, 0, 0}));
  m.Add(body, hull, shapes::Cylinder(1.6f, 2.5f, 7.5f, 28), At({6, 0, 0}));
  m.Add(body, dark, shapes::Box({4, 4, 4}), At({6, 9, 0}));
  // Truss and solar wings on both ends.
  for (float side : {-1.0f, 1.0f}) {
    const glm::vec3 root(side * 16, 0, 0), tip(side * 38, 0, 0);
    for (float dy : {-0.6f, 0.6f})
      for (float dz : {-0.6f, 0.6f}) m.Add(body, hull, shapes::Beam(root + glm::vec3(0, dy, dz), tip + glm::vec3(0, dy, dz), 0.2f));
    for (int k = 0; k < 3; ++k) {
      const float x = side * (20.0f + 6.5f * float(k));
      m.Add(body, panel, shapes::Box({5.8f, 0.12f, 16}), At({x, 0, 9.5f}));
      m.Add(body, panel, shapes::Box({5.8f, 0.12f, 16}), At({x, 0, -9.5f}));
      m.Add(body, hull, shapes::Beam({x, 0, -17.5f}, {x, 0, 17.5f}, 0.15f));
    }
    m.Add(body, lamp, shapes::Box({0.6f, 0.6f, 0.6f}), At(tip));
  }

  // Antenna masts and the two steerable dishes. Each pivot turns about its own y axis;
  // its dish, a child, tilts about its own z axis and looks along +x at rest.
  const char* pivots[2] = {"Dish Pivot Mount LP", "Dish Pivot Mount LP.001"};
  const char* dishes[2] = {"Dish LP", "Dish LP.001"};
  const glm::vec3 mounts[2] = {{-11, 21.0f, -37}, {12, 4.0f, -34}};
  for (int a = 0; a < 2; ++a) {
    const glm::vec3 hub_point = a == 0 ? glm::vec3(-11, 16, -42) : glm::vec3(12, 10, -42);
    const int mast = m.Node(a == 0 ? "Antenna Mast" : "Antenna Mast.001");
    m.Add(mast, hull, shapes::Beam(hub_point, mounts[a] - glm::vec3(0, a == 0 ? 0.0f : -0.0f, 0), 0.7f));
    const int pivot = m.Node(pivots[a], -1, mounts[a]);
    m.Add(pivot, dark, shapes::Cylinder(1.3f, -0.4f, 0.4f, 28));
    for (float z : {-1.6f, 1.6f}) m.Add(pivot, hull, shapes::Box({0.5f, 3.0f, 0.4f}), At({0, 1.7f, z}));
    const int d = m.Node(dishes[a], pivot, {0, 3.0f, 0});
    // Paraboloid opening along +x, focus 2.2 in front of its vertex.
    std::vector<glm::vec2> bowl;
    for (int i = 0; i <= 12; ++i) {
      const float r = 5.0f * float(i) / 12.0f;
      bowl.push_back({r, r * r / (4.0f * 2.2f)});
    }
    std::vector<glm::vec2> back;
    for (auto it = bowl.rbegin(); it != bowl.rend(); ++it) back.push_back({it->x, it->y - 0.15f});
    m.Add(d, dish, shapes::Lathe(bowl, 40, false), along_x * At({0, 0.3f, 0}));
    m.Add(d, dark, shapes::Lathe(back, 40, false), along_x * At({0, 0.3f, 0}));
    m.Add(d, dark, shapes::Cylinder(0.6f, -0.6f, 0.4f, 20), along_x);
    // Feed on three struts at the focus.
    const glm::vec3 focus(2.5f, 0, 0);
    for (int k = 0; k < 3; ++k) {
      const float ang = 2 * kPi * float(k) / 3.0f;
      const glm::vec3 rim(0.3f + 25.0f / 8.8f, 5.0f * std::cos(ang), 5.0f * std::sin(ang));
      m.Add(d, hull, shapes::Beam(rim, focus, 0.1f));
    }
    m.Add(d, gold, shapes::Cylinder(0.35f, 0, 0.8f, 16), along_x * At({0, 2.3f, 0}));
  }
  return m;
}

}  // namespace models
