// The recycling-train stage: a synthesizer keyboard whose keys light with the lead, a
// clown, a CRT monitor whose screen the scene fills with its text-mode picture, and a
// freight train of recycling wagons (its rails are in the file but the scene hides them).
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "registry.h"
#include "toolkit/geometry.h"

using namespace modelgen;

namespace {

// "Key_07", "Knob_012": a prefix and a zero-padded number.
std::string Numbered(const char* prefix, int n, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%0*d", prefix, digits, n);
  return buffer;
}

MeshData BoxBetween(glm::vec3 lo, glm::vec3 hi) {
  MeshData m = Box(hi - lo);
  m.Transform(glm::translate(glm::mat4(1.0f), (lo + hi) * 0.5f));
  return m;
}

MeshData Moved(MeshData m, glm::vec3 at, glm::vec3 scale = glm::vec3(1.0f)) {
  m.Transform(glm::scale(glm::translate(glm::mat4(1.0f), at), scale));
  return m;
}

// A cylinder of radius r from a to b.
MeshData CylinderBetween(glm::vec3 a, glm::vec3 b, float r, int segments = 16) {
  const glm::vec3 d = b - a;
  const float length = glm::length(d);
  MeshData m = Cylinder(r, length, segments, true);
  const glm::quat turn = glm::rotation(glm::vec3(0, 1, 0), d / length);
  m.Transform(glm::translate(glm::mat4(1.0f), (a + b) * 0.5f) * glm::mat4_cast(turn));
  return m;
}

// Shapes collected per material, written as one mesh with a primitive per material.
class Parts {
 public:
  void Add(int material, const MeshData& mesh) { _parts[material].Append(mesh); }
  int Write(ModelBuilder& b, const std::string& name) const {
    std::vector<PrimitiveSpec> primitives;
    for (const auto& [material, mesh] : _parts) {
      PrimitiveSpec p;
      p.mesh = mesh;
      p.material = material;
      primitives.push_back(std::move(p));
    }
    return b.AddMesh(name, primitives);
  }

 private:
  std::map<int, MeshData> _parts;
};

int Material(ModelBuilder& b, const std::string& name, glm::vec4 colour, float metallic, float roughness,
             glm::vec3 emissive = glm::vec3(0.0f)) {
  MaterialSpec m;
  m.name = name;
  m.base_color = colour;
  m.metallic = metallic;
  m.roughness = roughness;
  m.emissive = emissive;
  return b.AddMaterial(m);
}

int Node(ModelBuilder& b, const std::string& name, int mesh, int parent = -1, glm::vec3 at = glm::vec3(0.0f)) {
  NodeSpec n;
  n.name = name;
  n.mesh = mesh;
  n.parent = parent;
  if (at != glm::vec3(0.0f)) n.translation = at;
  return b.AddNode(n);
}

// ---- keyboard: five octaves and a top C, one unit long, keys towards +z -------------

constexpr float kWhiteWidth = 0.024f;
constexpr float kKeyboardLeft = -0.432f;  // 36 white keys centred on x = 0
// Where each semitone of an octave sits, in white-key widths from the octave's start.
constexpr std::array<float, 12> kKeyPlace = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.5f,
                                             4.0f, 4.5f, 5.0f, 5.5f, 6.0f, 6.5f};
bool IsBlack(int semitone) {
  return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}
// The key's set by shape: 0 white with one black neighbour, 1 black, 2 white between two
// black keys; the top key is of the first shape.
int KeyShape(int key) {
  const int s = key % 12;
  if (IsBlack(s)) return 1;
  return (s == 2 || s == 7 || s == 9) ? 2 : 0;
}

void BuildKeyboard(ModelBuilder& b) {
  const int panel = Material(b, "Panel", {0.08f, 0.085f, 0.09f, 1}, 0.6f, 0.4f);
  const int wood = Material(b, "Wood", {0.35f, 0.16f, 0.06f, 1}, 0.0f, 0.55f);
  const int knob = Material(b, "Knob", {0.02f, 0.02f, 0.02f, 1}, 0.2f, 0.35f);
  const int cap = Material(b, "Fader Cap", {0.75f, 0.75f, 0.78f, 1}, 0.8f, 0.3f);
  const int display = Material(b, "Display", {0.05f, 0.2f, 0.15f, 1}, 0.0f, 0.2f, {0.15f, 0.6f, 0.45f});
  // The four key sets light one key each by instance colours: each has its own material.
  const int key_materials[4] = {
      Material(b, "Key Set Outer", {0.9f, 0.89f, 0.86f, 1}, 0.0f, 0.35f),
      Material(b, "Key Set Black", {0.03f, 0.03f, 0.035f, 1}, 0.1f, 0.3f),
      Material(b, "Key Set Inner", {0.9f, 0.89f, 0.86f, 1}, 0.0f, 0.35f),
      Material(b, "Key Top", {0.9f, 0.89f, 0.86f, 1}, 0.0f, 0.35f)};

  // Case: a low body, a raised back panel, wooden cheeks, fader slots and a display.
  Parts body;
  body.Add(panel, BoxBetween({-0.5f, -0.045f, -0.3f}, {0.5f, 0.0f, 0.09f}));
  body.Add(panel, BoxBetween({-0.44f, 0.0f, -0.3f}, {0.44f, 0.045f, -0.085f}));
  body.Add(wood, BoxBetween({-0.5f, -0.045f, -0.3f}, {-0.44f, 0.055f, 0.09f}));
  body.Add(wood, BoxBetween({0.44f, -0.045f, -0.3f}, {0.5f, 0.055f, 0.09f}));
  for (int i = 0; i < 3; ++i) {
    const float x = -0.41f + i * 0.03f;
    body.Add(knob, BoxBetween({x - 0.003f, 0.045f, -0.27f}, {x + 0.003f, 0.047f, -0.12f}));
  }
  body.Add(display, BoxBetween({-0.3f, 0.045f, -0.25f}, {-0.12f, 0.05f, -0.14f}));
  Node(b, "Case", body.Write(b, "Case"));

  // One mesh per key set, each key node placed by translation.
  const MeshData white_key = BeveledBox({kWhiteWidth - 0.0015f, 0.02f, 0.15f}, 0.002f, 1);
  const MeshData black_key = Moved(BeveledBox({0.014f, 0.02f, 0.095f}, 0.002f, 1), {0, 0.012f, -0.0275f});
  int key_mesh[4];
  key_mesh[0] = b.AddMesh("Key Outer", white_key, key_materials[0]);
  key_mesh[1] = b.AddMesh("Key Black", black_key, key_materials[1]);
  key_mesh[2] = b.AddMesh("Key Inner", white_key, key_materials[2]);
  key_mesh[3] = b.AddMesh("Key Top", white_key, key_materials[3]);
  for (int k = 0; k <= 60; ++k) {
    const float x = kKeyboardLeft + ((k / 12) * 7 + kKeyPlace[size_t(k % 12)]) * kWhiteWidth;
    const int mesh = k == 60 ? key_mesh[3] : key_mesh[KeyShape(k)];
    Node(b, Numbered("Key_", k, 2), mesh, -1, {x, 0.01f, 0.0f});
  }

  // Knobs: twelve on the left under the display (kept hidden by the scene) and two rows of
  // twelve over the keys.
  MeshData knob_shape = Moved(Cylinder(0.011f, 0.016f, 20, true), {0, 0.008f, 0});
  knob_shape.Append(BoxBetween({-0.0015f, 0.016f, 0.0f}, {0.0015f, 0.0175f, 0.011f}));
  const int knob_mesh = b.AddMesh("Knob", knob_shape, knob);
  for (int i = 0; i < 36; ++i) {
    glm::vec3 at;
    if (i < 12) {
      at = {-0.3f + (i % 6) * 0.035f, 0.045f, -0.11f - 0.17f * (i / 6)};
    } else {
      const int j = i - 12;
      at = {-0.08f + (j % 12) * 0.042f, 0.045f, (j < 12) ? -0.25f : -0.165f};
    }
    Node(b, Numbered("Knob_", i, 3), knob_mesh, -1, at);
  }
  const int fader_mesh = b.AddMesh("Fader", Moved(Box({0.016f, 0.012f, 0.01f}), {0, 0.051f, 0}), cap);
  for (int i = 0; i < 6; ++i) {
    const float x = -0.41f + (i % 3) * 0.03f;
    Node(b, Numbered("Fader_", i, 3), fader_mesh, -1, {x, 0.0f, -0.24f + 0.05f * (i / 3) + 0.02f * (i % 3)});
  }
  // Objects of the original scene file that the scene hides.
  for (const char* name : {"Camera", "Camera_001", "Camera_002", "Lamp"}) Node(b, name, -1);
  Node(b, "Floppy_Drive_001", b.AddMesh("Floppy Drive", Box({0.1f, 0.025f, 0.1f}), panel), -1, {0.3f, 0.06f, -0.2f});
}

// ---- clown: about 30 units tall, feet on y = 0, facing +x ----------------------------

void BuildClown(ModelBuilder& b) {
  const int skin = Material(b, "Skin", {1.0f, 0.86f, 0.76f, 1}, 0.0f, 0.6f);
  const int red = Material(b, "Clown Red", {0.85f, 0.05f, 0.04f, 1}, 0.0f, 0.35f);
  const int suit = Material(b, "Suit", {0.55f, 0.1f, 0.7f, 1}, 0.0f, 0.7f);
  const int trousers = Material(b, "Trousers", {1.0f, 0.8f, 0.05f, 1}, 0.0f, 0.7f);
  const int ruff = Material(b, "Ruff", {0.95f, 0.95f, 0.95f, 1}, 0.0f, 0.8f);
  const int hair = Material(b, "Hair", {1.0f, 0.4f, 0.0f, 1}, 0.0f, 0.9f);
  const int hat = Material(b, "Hat", {0.1f, 0.55f, 0.9f, 1}, 0.0f, 0.6f);
  const int black = Material(b, "Eyes", {0.01f, 0.01f, 0.01f, 1}, 0.0f, 0.3f);
  Parts clown;
  for (float z : {-2.4f, 2.4f}) {
    clown.Add(red, Moved(UvSphere(1.0f, 10, 16), {1.6f, 1.0f, z}, {3.0f, 1.0f, 1.3f}));
    clown.Add(trousers, CylinderBetween({0, 1.6f, z}, {0, 9.5f, z * 0.9f}, 1.5f));
    clown.Add(ruff, Moved(UvSphere(1.0f, 8, 12), {4.6f, 1.6f - 0.6f, z}, {0.4f, 0.5f, 0.4f}));
  }
  clown.Add(suit, Moved(UvSphere(1.0f, 16, 24), {0, 12.5f, 0}, {4.6f, 6.0f, 5.2f}));
  for (int i = 0; i < 3; ++i) clown.Add(red, Moved(UvSphere(0.55f, 8, 12), {4.5f, 10.5f + i * 1.8f, 0}));
  clown.Add(ruff, Moved(Torus(3.0f, 1.1f, 24, 10), {0, 17.6f, 0}));
  for (float z : {-1.0f, 1.0f}) {
    clown.Add(suit, CylinderBetween({0, 15.8f, z * 4.4f}, {1.8f, 10.8f, z * 6.4f}, 1.1f));
    clown.Add(ruff, Moved(UvSphere(1.3f, 10, 14), {2.0f, 10.2f, z * 6.6f}));
    clown.Add(black, Moved(UvSphere(0.45f, 8, 12), {2.75f, 22.0f, z * 1.1f}));
    clown.Add(hair, Moved(UvSphere(1.0f, 10, 14), {-0.6f, 21.6f, z * 3.1f}, {1.5f, 1.8f, 1.4f}));
  }
  clown.Add(skin, Moved(UvSphere(3.2f, 16, 24), {0, 21.0f, 0}));
  clown.Add(red, Moved(UvSphere(1.05f, 12, 16), {3.35f, 21.0f, 0}));
  clown.Add(red, Moved(UvSphere(1.0f, 10, 14), {2.75f, 19.5f, 0}, {0.5f, 0.35f, 1.5f}));
  clown.Add(hat, Moved(Cone(2.3f, 5.5f, 20, true), {0, 26.4f, 0}));
  clown.Add(hair, Moved(UvSphere(0.8f, 10, 14), {0, 29.2f, 0}));
  Node(b, "Body_7", clown.Write(b, "Clown"));
  // Helper boxes of the original file, hidden by the scene.
  const int box = b.AddMesh("Helper", Box({2, 2, 2}), black);
  Node(b, "Cube", box, -1, {0, 1, 12});
  Node(b, "Cube_001", box, -1, {0, 1, -12});
}

// ---- CRT monitor: screen towards +x, its opening centred on y = 0, z = 0 ------------------

// A box whose front face (x = x1) and back face (x = x0) have their own half sizes.
MeshData TaperedBox(float x0, glm::vec2 back_half, float x1, glm::vec2 front_half) {
  const glm::vec3 c[8] = {{x0, -back_half.y, -back_half.x},  {x0, back_half.y, -back_half.x},
                          {x0, back_half.y, back_half.x},    {x0, -back_half.y, back_half.x},
                          {x1, -front_half.y, -front_half.x}, {x1, front_half.y, -front_half.x},
                          {x1, front_half.y, front_half.x},   {x1, -front_half.y, front_half.x}};
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  MeshData m;
  for (const auto& f : faces) {
    const glm::vec3 n = glm::normalize(glm::cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]));
    const uint32_t a = m.AddVertex(c[f[0]], n, {0, 0}), bb = m.AddVertex(c[f[1]], n, {1, 0}),
                   cc = m.AddVertex(c[f[2]], n, {1, 1}), d = m.AddVertex(c[f[3]], n, {0, 1});
    m.AddQuad(a, bb, cc, d);
  }
  return m;
}

void BuildCrt(ModelBuilder& b) {
  const int plastic = Material(b, "Plastic", {0.78f, 0.74f, 0.62f, 1}, 0.0f, 0.55f);
  const int glass = Material(b, "Tube", {0.015f, 0.02f, 0.02f, 1}, 0.0f, 0.2f);
  const int dark = Material(b, "Knobs", {0.12f, 0.12f, 0.12f, 1}, 0.3f, 0.4f);
  const int led = Material(b, "Power Light", {0.1f, 1.0f, 0.2f, 1}, 0.0f, 0.3f, {0.2f, 1.0f, 0.3f});
  Parts crt;
  // The bezel frames an opening a little larger than the screen plane the scene adds.
  const float ox = 110, fx = 150, oy = 146, oz = 154;
  crt.Add(plastic, BoxBetween({ox, oy, -200}, {fx, 190, 200}));
  crt.Add(plastic, BoxBetween({ox, -190, -200}, {fx, -oy, 200}));
  crt.Add(plastic, BoxBetween({ox, -oy, -200}, {fx, oy, -oz}));
  crt.Add(plastic, BoxBetween({ox, -oy, oz}, {fx, oy, 200}));
  crt.Add(glass, BoxBetween({98, -oy, -oz}, {106, oy, oz}));
  crt.Add(plastic, TaperedBox(-150, {125, 115}, ox, {195, 185}));
  crt.Add(plastic, BoxBetween({-230, -80, -90}, {-150, 80, 90}));
  for (float z : {150.0f, 178.0f}) crt.Add(dark, CylinderBetween({fx, -168, z}, {fx + 7, -168, z}, 8));
  crt.Add(led, BoxBetween({fx, -172, -180}, {fx + 2, -164, -168}));
  Node(b, "Monitor", crt.Write(b, "Monitor"));
}

// ---- train: a locomotive and two recycling wagons along +x, wheels on y = 0 -----------

void AddBogies(Parts& p, int steel, int wheel, float x0, float x1) {
  p.Add(steel, BoxBetween({x0, 2.6f, -4.4f}, {x1, 4.4f, 4.4f}));
  for (float x : {x0 + 3.0f, x0 + 6.5f, x1 - 6.5f, x1 - 3.0f}) {
    for (float z : {-3.9f, 3.9f}) p.Add(wheel, CylinderBetween({x, 2.0f, z - 0.6f}, {x, 2.0f, z + 0.6f}, 2.0f, 18));
  }
  p.Add(steel, BoxBetween({x1, 3.0f, -0.6f}, {x1 + 1.0f, 3.8f, 0.6f}));
}

void BuildTrain(ModelBuilder& b) {
  const int steel = Material(b, "Steel", {0.18f, 0.19f, 0.2f, 1}, 0.8f, 0.5f);
  const int wheel = Material(b, "Wheels", {0.08f, 0.08f, 0.08f, 1}, 0.9f, 0.45f);
  const int loco = Material(b, "Locomotive", {0.85f, 0.12f, 0.08f, 1}, 0.2f, 0.45f);
  const int roof = Material(b, "Roof", {0.55f, 0.56f, 0.58f, 1}, 0.5f, 0.5f);
  const int window = Material(b, "Windows", {0.05f, 0.08f, 0.1f, 1}, 0.1f, 0.1f);
  const int lamp = Material(b, "Headlight", {1, 1, 0.85f, 1}, 0.0f, 0.3f, {1.0f, 0.95f, 0.7f});
  const int green = Material(b, "Container", {0.2f, 0.6f, 0.05f, 1}, 0.5f, 0.4f);
  const int stripe = Material(b, "Stripe", {0.95f, 0.95f, 0.9f, 1}, 0.0f, 0.6f);
  const int scrap[4] = {Material(b, "Scrap Blue", {0.1f, 0.3f, 0.8f, 1}, 0.6f, 0.4f),
                        Material(b, "Scrap Yellow", {0.95f, 0.75f, 0.1f, 1}, 0.3f, 0.5f),
                        Material(b, "Scrap Grey", {0.6f, 0.6f, 0.6f, 1}, 0.9f, 0.3f),
                        Material(b, "Scrap Brown", {0.45f, 0.3f, 0.15f, 1}, 0.0f, 0.8f)};

  const int body = Node(b, "Body", -1);
  Parts engine;
  AddBogies(engine, steel, wheel, 14.0f, 43.0f);
  engine.Add(loco, BoxBetween({15.0f, 4.4f, -3.6f}, {34.0f, 12.5f, 3.6f}));
  engine.Add(loco, BoxBetween({34.0f, 4.4f, -4.4f}, {43.0f, 16.0f, 4.4f}));
  engine.Add(roof, BoxBetween({33.6f, 16.0f, -4.7f}, {43.4f, 16.8f, 4.7f}));
  engine.Add(window, BoxBetween({43.0f, 11.5f, -3.6f}, {43.2f, 14.8f, 3.6f}));
  engine.Add(window, BoxBetween({35.5f, 11.5f, -4.5f}, {41.5f, 14.8f, 4.5f}));
  engine.Add(steel, CylinderBetween({19.0f, 12.5f, 0}, {19.0f, 15.0f, 0}, 0.9f));
  for (float z : {-2.6f, 2.6f}) engine.Add(lamp, CylinderBetween({43.0f, 6.5f, z}, {43.4f, 6.5f, z}, 0.7f));
  Node(b, "Locomotive", engine.Write(b, "Locomotive"), body);

  Parts containers;
  AddBogies(containers, steel, wheel, -14.0f, 12.0f);
  for (float x0 : {-13.0f, 0.0f}) {
    containers.Add(green, BoxBetween({x0, 4.4f, -4.2f}, {x0 + 11.5f, 12.0f, 4.2f}));
    containers.Add(stripe, BoxBetween({x0 + 0.5f, 9.0f, -4.3f}, {x0 + 11.0f, 9.8f, 4.3f}));
    for (int r = 1; r < 5; ++r)
      containers.Add(green, BoxBetween({x0 + r * 2.3f - 0.2f, 4.4f, -4.35f}, {x0 + r * 2.3f + 0.2f, 12.0f, 4.35f}));
  }
  Node(b, "Container Wagon", containers.Write(b, "Container Wagon"), body);

  Parts gondola;
  AddBogies(gondola, steel, wheel, -42.0f, -16.0f);
  gondola.Add(steel, BoxBetween({-41.5f, 4.4f, -4.3f}, {-16.5f, 9.5f, -3.7f}));
  gondola.Add(steel, BoxBetween({-41.5f, 4.4f, 3.7f}, {-16.5f, 9.5f, 4.3f}));
  gondola.Add(steel, BoxBetween({-41.5f, 4.4f, -4.3f}, {-40.9f, 9.5f, 4.3f}));
  gondola.Add(steel, BoxBetween({-17.1f, 4.4f, -4.3f}, {-16.5f, 9.5f, 4.3f}));
  // A heap of scrap: boxes of four materials, higher in the middle of the wagon.
  for (int i = 0; i < 40; ++i) {
    const float x = -40.0f + (i % 10) * 2.3f, z = -2.7f + (i / 10) * 1.8f;
    const float h = 8.0f + 2.2f * std::sin(i * 1.7f) * 0.5f + 1.5f * std::sin((x + 28.0f) * 0.12f);
    gondola.Add(scrap[(i * 7) % 4], BoxBetween({x - 0.9f, 4.4f, z - 0.85f}, {x + 1.0f, h, z + 0.8f}));
  }
  Node(b, "Scrap Wagon", gondola.Write(b, "Scrap Wagon"), body);

  // Seven straight rail pieces under the train.
  Parts rail;
  for (float z : {-3.9f, 3.9f}) rail.Add(steel, BoxBetween({-7.0f, -0.6f, z - 0.3f}, {7.0f, 0.0f, z + 0.3f}));
  for (int s = 0; s < 7; ++s) rail.Add(wheel, BoxBetween({-6.5f + s * 2.1f, -1.0f, -5.5f}, {-5.7f + s * 2.1f, -0.6f, 5.5f}));
  const int rail_mesh = rail.Write(b, "Rail");
  for (int i = 0; i < 7; ++i) {
    Node(b, i == 0 ? std::string("RailStraight") : Numbered("RailStraight_", i, 3), rail_mesh, -1,
         {-42.0f + i * 14.0f, 0, 0});
  }
}

}  // namespace

OXTRELLE_MODEL("data/models/zendrift/qrt/keyboard.gltf", BuildKeyboard);
OXTRELLE_MODEL("data/models/zendrift/clown/clown.gltf", BuildClown);
OXTRELLE_MODEL("data/models/sketchfab/crt_monitor/crt.gltf", BuildCrt);
OXTRELLE_MODEL("data/models/zendrift/train/train.gltf", BuildTrain);
