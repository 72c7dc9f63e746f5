// Production 9's flying saucer: a wide, flat disc hull with panel lines, a rim band, a
// glass cockpit dome set forward, two tail fins and an engine pod under the tail whose
// nozzle glows. The nose points along -x. One root node carries the whole ship (the scene
// scales that node by 5 and hangs its own lights and engine flame beside it, in those
// scaled units: lights in two rows over the top of the hull, the flame plane trailing
// behind the nozzle, half a unit below the rim).
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "registry.h"
#include "toolkit/geometry.h"
#include "toolkit/paint.h"

using namespace modelgen;

namespace {

constexpr float kPi = 3.14159265f;
// The file holds the ship at a fifth of the size it is shown at; everything below is
// written in shown units and shrunk once.
constexpr float kStoredScale = 0.2f;
// Centre of the disc along x: a little ahead of the ship's origin, so that the tail
// leaves room for the engine pod.
constexpr float kHullCentreX = -0.2f;
constexpr float kRimRadius = 3.0f;

MeshData Shrunk(MeshData mesh) {
  return std::move(mesh.Transform(glm::scale(glm::mat4(1.0f), glm::vec3(kStoredScale))));
}

MeshData Moved(MeshData mesh, glm::vec3 by) {
  return std::move(mesh.Transform(glm::translate(glm::mat4(1.0f), by)));
}

// Turns a shape built along y so that it runs along +x.
MeshData AlongX(MeshData mesh) {
  return std::move(mesh.Transform(glm::rotate(glm::mat4(1.0f), -kPi / 2.0f, glm::vec3(0, 0, 1))));
}

// Light hull metal with radial and ring panel seams, each panel a slightly different
// shade. u runs around the hull, v along its profile.
Image HullPicture() {
  return Paint(512, 256, [](glm::vec2 uv) {
    const float sectors = 24.0f;
    const float su = uv.x * sectors;
    const float seam_u = std::fabs(su - std::round(su));
    const float rings[] = {0.12f, 0.24f, 0.36f, 0.47f, 0.53f, 0.66f, 0.8f, 0.9f};
    float seam_v = 1.0f;
    int band = 0;
    for (float r : rings) {
      seam_v = std::min(seam_v, std::fabs(uv.y - r) * 40.0f);
      if (uv.y > r) ++band;
    }
    const float panel = ValueNoise(glm::vec2(std::floor(su) * 3.1f, float(band) * 5.7f), 17u) * 0.12f;
    float shade = 0.72f + panel + Fractal(uv * glm::vec2(64.0f, 32.0f), 5u, 3) * 0.05f;
    if (seam_u < 0.03f || seam_v < 0.5f) shade *= 0.45f;
    return glm::vec4(shade * 0.95f, shade * 0.97f, shade, 1.0f);
  });
}

MeshData Hull() {
  // (radius, height) from the middle of the belly out to the rim and back over the top.
  const std::vector<glm::vec2> profile = {
      {0.0f, -0.62f}, {0.5f, -0.61f}, {1.0f, -0.55f}, {1.6f, -0.42f}, {2.2f, -0.26f},
      {2.7f, -0.1f},  {kRimRadius, -0.02f}, {kRimRadius, 0.02f}, {2.5f, 0.05f}, {2.0f, 0.08f},
      {1.5f, 0.12f},  {1.0f, 0.16f},  {0.6f, 0.19f},  {0.0f, 0.2f}};
  return Moved(Lathe(profile, 48), {kHullCentreX, 0.0f, 0.0f});
}

MeshData Trim() {
  MeshData trim = Moved(Torus(kRimRadius, 0.09f, 64, 8), {kHullCentreX, 0.0f, 0.0f});
  // A shallow keel ring under the belly.
  trim.Append(Moved(Torus(1.05f, 0.06f, 40, 6), {kHullCentreX, -0.55f, 0.0f}));
  // The engine pod: a tapered front, a barrel and the nozzle's bell.
  trim.Append(Moved(AlongX(Frustum(0.08f, 0.32f, 0.9f, 24, false)), {0.55f, -0.46f, 0.0f}));
  trim.Append(Moved(AlongX(Cylinder(0.32f, 2.3f, 24, false)), {2.15f, -0.46f, 0.0f}));
  trim.Append(Moved(AlongX(Frustum(0.32f, 0.4f, 0.2f, 24, false)), {3.4f, -0.46f, 0.0f}));
  // Two tail fins, canted outwards.
  const std::vector<glm::vec2> fin = {{0.0f, 0.0f}, {1.3f, 0.0f}, {1.45f, 0.42f}, {1.1f, 0.44f}};
  for (float side : {-1.0f, 1.0f}) {
    MeshData f = Extrude(fin, 0.05f);
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1.35f, 0.06f, side * 0.85f));
    m = glm::rotate(m, side * 0.35f, glm::vec3(1, 0, 0));
    trim.Append(f.Transform(m));
  }
  return trim;
}

MeshData Dome() {
  MeshData dome = UvSphere(0.55f, 12, 32);
  dome.Transform(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 0.75f, 1.0f)));
  return Moved(std::move(dome), {kHullCentreX - 0.15f, 0.2f, 0.0f});
}

MeshData NozzleGlow() {
  MeshData disc = Disc(0.37f, 24);
  // The disc faces +y; turn it to face backwards, out of the nozzle.
  disc.Transform(glm::rotate(glm::mat4(1.0f), -kPi / 2.0f, glm::vec3(0, 0, 1)));
  return Moved(std::move(disc), {3.46f, -0.46f, 0.0f});
}

void BuildSaucer(ModelBuilder& b) {
  MaterialSpec hull;
  hull.name = "Hull";
  hull.base_color = {1.0f, 1.0f, 1.0f, 1.0f};
  hull.base_color_texture = b.AddTexture(HullPicture(), "HullPanels");
  hull.metallic = 0.75f;
  hull.roughness = 0.35f;
  MaterialSpec trim;
  trim.name = "Trim";
  trim.base_color = {0.28f, 0.29f, 0.33f, 1.0f};
  trim.metallic = 0.8f;
  trim.roughness = 0.45f;
  MaterialSpec dome;
  dome.name = "Canopy";
  dome.base_color = {0.25f, 0.55f, 0.65f, 1.0f};
  dome.emissive = {0.06f, 0.22f, 0.28f};
  dome.metallic = 0.1f;
  dome.roughness = 0.12f;
  MaterialSpec nozzle;
  nozzle.name = "NozzleGlow";
  nozzle.base_color = {1.0f, 0.9f, 0.75f, 1.0f};
  nozzle.emissive = {1.0f, 0.85f, 0.6f};

  std::vector<PrimitiveSpec> parts(4);
  parts[0].mesh = Shrunk(Hull());
  parts[0].material = b.AddMaterial(hull);
  parts[1].mesh = Shrunk(Trim());
  parts[1].material = b.AddMaterial(trim);
  parts[2].mesh = Shrunk(Dome());
  parts[2].material = b.AddMaterial(dome);
  parts[3].mesh = Shrunk(NozzleGlow());
  parts[3].material = b.AddMaterial(nozzle);
  b.AddMeshNode("Saucer", b.AddMesh("Saucer", parts));
}

}  // namespace

OXTRELLE_MODEL("data/models/sketchfab/roswell_ufo_craft_-_low_poly_-_pbr/scene.gltf", BuildSaucer);
