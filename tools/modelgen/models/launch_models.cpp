// The VU3 rocket and launch complex 47 of the lift-off. Units are metres-ish: the rocket
// stands 44 units tall on the pad; the tower rises behind it.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "model_desc.h"

namespace models {

namespace {

constexpr int kRound = 40;  // segments around a stage

MaterialDesc Paint(const char* name, glm::vec3 c, float metallic, float roughness) {
  MaterialDesc m;
  m.name = name;
  m.base_color = glm::vec4(c, 1.0f);
  m.metallic = metallic;
  m.roughness = roughness;
  return m;
}

// An engine bell hanging below y = 0, throat at the top.
shapes::Mesh Bell(float throat, float exit, float length) {
  std::vector<glm::vec2> profile;
  for (int i = 0; i <= 8; ++i) {
    const float t = float(i) / 8.0f;
    profile.push_back({throat + (exit - throat) * std::sqrt(t), -length * t});
  }
  // The profile runs top to bottom; the lathe wants bottom to top.
  std::reverse(profile.begin(), profile.end());
  return shapes::Lathe(profile, 24, false);
}

glm::mat4 At(glm::vec3 p) { return glm::translate(glm::mat4(1.0f), p); }

}  // namespace

ModelDesc RocketVU3() {
  ModelDesc m;
  const int white = m.Material(Paint("VU3 White", {0.86f, 0.86f, 0.84f}, 0.05f, 0.45f));
  const int black = m.Material(Paint("VU3 Black", {0.04f, 0.04f, 0.045f}, 0.1f, 0.5f));
  const int metal = m.Material(Paint("VU3 Engine", {0.32f, 0.28f, 0.25f}, 0.9f, 0.35f));
  const int accent = m.Material(Paint("VU3 Blue", {0.05f, 0.18f, 0.55f}, 0.1f, 0.4f));

  // Lower stage "Duruz": 23.5 tall, five engines under a skirt.
  const int duruz = m.Node("Duruz Baked", -1, {0, 1.5f, 0});
  m.Add(duruz, white, shapes::Lathe({{1.92f, 0.0f}, {1.8f, 0.8f}, {1.8f, 23.5f}}, kRound));
  for (float y : {4.0f, 15.0f, 22.3f})
    m.Add(duruz, black, shapes::Cylinder(1.815f, y, y + (y > 20 ? 1.2f : 0.6f), kRound, false));
  m.Add(duruz, metal, Bell(0.3f, 0.52f, 1.3f), At({0, 0, 0}));
  for (int k = 0; k < 4; ++k) {
    const float a = 0.785398f + 1.570796f * float(k);
    m.Add(duruz, metal, Bell(0.25f, 0.45f, 1.1f), At({1.05f * std::cos(a), 0, 1.05f * std::sin(a)}));
  }
  m.Node("Duruz Nozzle Exhaust Source Baked", duruz, {0, -1.3f, 0});

  // Upper stage "Rivuz-3" on top of it, payload fairing and nose.
  const int rivuz = m.Node("Rivuz-3 Baked", -1, {0, 25.0f, 0});
  m.Add(rivuz, black, shapes::Cylinder(1.8f, 0.0f, 2.5f, kRound));
  m.Add(rivuz, white, shapes::Cylinder(1.8f, 2.5f, 10.5f, kRound));
  m.Add(rivuz, accent, shapes::Cylinder(1.815f, 8.0f, 9.0f, kRound, false));
  m.Add(rivuz, white,
        shapes::Lathe({{1.86f, 10.5f}, {1.86f, 13.5f}, {1.7f, 15.5f}, {1.3f, 17.2f}, {0.7f, 18.5f},
                       {0.15f, 19.1f}, {0.0f, 19.15f}},
                      kRound));
  m.Add(rivuz, metal, Bell(0.25f, 0.7f, 0.8f));
  // The exhaust anchor is modelled 37 below its nozzle: the scenes lift it into place.
  m.Node("Nozzle Exhaust Rivuz-3 Baked", rivuz, {0, -0.8f - 37.0f, 0});

  // Side boosters, modelled one unit above where they sit when attached.
  const char* boosters[2] = {"Rocket Baked", "Rocket Baked.001"};
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? -3.0f : 3.0f;
    const int b = m.Node(boosters[side], -1, {x, 2.5f, 0});
    m.Add(b, white,
          shapes::Lathe({{1.05f, 0.0f}, {1.0f, 0.5f}, {1.0f, 14.5f}, {0.85f, 16.0f}, {0.45f, 17.3f},
                         {0.0f, 17.8f}},
                        28));
    m.Add(b, black, shapes::Cylinder(1.015f, 11.0f, 11.6f, 28, false));
    m.Add(b, metal, Bell(0.3f, 0.55f, 0.9f));
    // Struts towards the core.
    const float inward = side == 0 ? 1.0f : -1.0f;
    for (float y : {2.0f, 12.5f})
      m.Add(b, metal, shapes::Beam({0.9f * inward, y, 0}, {1.25f * inward, y, 0}, 0.18f));
  }
  // Both booster anchors carry the same name; the loader tells them apart.
  for (int side = 0; side < 2; ++side) {
    int parent = -1;
    for (size_t i = 0; i < m.nodes.size(); ++i)
      if (m.nodes[i].name == boosters[side]) parent = int(i);
    m.Node("Nozzle Exhaust Source", parent, {0, -0.9f, 0});
  }
  return m;
}

ModelDesc LaunchComplex() {
  ModelDesc m;
  const int concrete = m.Material(Paint("Concrete", {0.42f, 0.41f, 0.39f}, 0.0f, 0.9f));
  const int dark = m.Material(Paint("Trench", {0.05f, 0.05f, 0.05f}, 0.0f, 0.95f));
  const int red = m.Material(Paint("Tower Red", {0.55f, 0.09f, 0.05f}, 0.6f, 0.45f));
  const int grey = m.Material(Paint("Steel", {0.55f, 0.56f, 0.58f}, 0.8f, 0.4f));
  MaterialDesc lamp = Paint("Floodlight", {1.0f, 0.95f, 0.8f}, 0.0f, 0.3f);
  lamp.emissive = {1.0f, 0.92f, 0.7f};
  const int light = m.Material(lamp);
  const int white = m.Material(Paint("Tank White", {0.8f, 0.8f, 0.78f}, 0.1f, 0.5f));

  // One node: the scene places it by replacing its matrix. The rocket stands at local
  // (0, 0, 6); the tower stands behind it at negative z.
  const int n = m.Node("ZSA Launch Complex 47 Geometry Modifiers Applied");
  const glm::vec3 pad(0, 0, 6);

  // Pad, launch mount and flame trench.
  m.Add(n, concrete, shapes::Box({70, 1, 70}), At({0, -0.5f, 6}));
  m.Add(n, dark, shapes::Box({5, 0.06f, 34}), At({0, 0.0f, 6 + 17}));
  m.Add(n, concrete, shapes::Box({12, 0.4f, 12}), At(pad + glm::vec3(0, 0.2f, 0)));
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f})
      m.Add(n, grey, shapes::Box({1.2f, 1.1f, 1.2f}), At(pad + glm::vec3(sx * 3.2f, 0.95f, sz * 3.2f)));

  // Lattice tower: four columns with X bracing on every face, 5 wide, 52 tall.
  const glm::vec3 base(0, 0, -3.0f);
  const float half = 2.5f, height = 52.0f, level = 4.0f;
  const glm::vec3 corners[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
  for (const glm::vec3& c : corners)
    m.Add(n, red, shapes::Beam(base + c, base + c + glm::vec3(0, height, 0), 0.42f));
  for (float y = 0; y < height - 0.1f; y += level) {
    for (int f = 0; f < 4; ++f) {
      const glm::vec3 a = base + corners[f], b = base + corners[(f + 1) % 4];
      const glm::vec3 up(0, y, 0), up2(0, y + level, 0);
      m.Add(n, red, shapes::Beam(a + up2, b + up2, 0.22f));
      m.Add(n, red, shapes::Beam(a + up, b + up2, 0.16f));
      m.Add(n, red, shapes::Beam(b + up, a + up2, 0.16f));
    }
  }
  // Roof platform and lightning mast.
  m.Add(n, grey, shapes::Box({6.4f, 0.3f, 6.4f}), At(base + glm::vec3(0, height + 0.15f, 0)));
  m.Add(n, grey, shapes::Beam(base + glm::vec3(0, height, 0), base + glm::vec3(0, height + 12, 0), 0.3f));

  // Service arms reaching to the rocket, with hand rails.
  for (float y : {20.5f, 33.0f, 41.5f}) {
    const float z0 = base.z + half, z1 = pad.z - 2.05f;
    const float mid = (z0 + z1) * 0.5f, len = z1 - z0;
    m.Add(n, grey, shapes::Box({1.6f, 0.35f, len}), At({0, y, mid}));
    for (float sx : {-0.75f, 0.75f})
      m.Add(n, grey, shapes::Beam({sx, y + 1.1f, z0}, {sx, y + 1.1f, z1}, 0.08f));
    if (y > 40) m.Add(n, white, shapes::Box({2.2f, 2.4f, 1.6f}), At({0, y + 1.35f, z1 - 0.8f}));
  }

  // Floodlight masts around the pad.
  for (float sx : {-1.0f, 1.0f}) {
    for (float sz : {-1.0f, 1.0f}) {
      const glm::vec3 foot(sx * 26, 0, 6 + sz * 24);
      m.Add(n, grey, shapes::Beam(foot, foot + glm::vec3(0, 24, 0), 0.45f));
      const glm::vec3 head = foot + glm::vec3(0, 24.6f, 0);
      m.Add(n, grey, shapes::Box({3.2f, 1.2f, 0.5f}), At(head));
      m.Add(n, light, shapes::Box({2.8f, 0.9f, 0.2f}),
            glm::rotate(At(head - glm::vec3(sx, 0, sz) * 0.35f), std::atan2(sx, sz), glm::vec3(0, 1, 0)));
    }
  }
  // Lightning towers flanking the pad.
  for (float sx : {-1.0f, 1.0f}) {
    const glm::vec3 foot(sx * 17, 0, -10);
    for (const glm::vec3& c : corners) {
      m.Add(n, grey, shapes::Beam(foot + c * 0.3f, glm::vec3(foot.x, 48, foot.z), 0.22f));
    }
    m.Add(n, grey, shapes::Beam({foot.x, 48, foot.z}, {foot.x, 56, foot.z}, 0.12f));
  }
  // Water tower on legs and a low block house.
  const glm::vec3 tank(-30, 0, -22);
  for (const glm::vec3& c : corners) m.Add(n, grey, shapes::Beam(tank + c * 1.2f, tank + glm::vec3(0, 18, 0) + c * 0.8f, 0.35f));
  m.Add(n, white, shapes::Lathe({{3.4f, 18}, {3.4f, 24}, {2.4f, 26}, {0, 26.6f}}, 32), At(tank));
  m.Add(n, concrete, shapes::Box({14, 4, 9}), At({28, 2, -20}));
  return m;
}

}  // namespace models
