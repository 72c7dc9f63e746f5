// The shared stock models: the flat-shaded cube, the bevelled cube and the sphere. Each
// is one node over one single-primitive mesh with the material "Material", edge length 2
// (radius 1), centred on the origin, as the instanced cube scenes and the light marker
// expect.
#include <glm/gtc/matrix_transform.hpp>

#include "registry.h"
#include "toolkit/geometry.h"
#include "toolkit/paint.h"

using namespace modelgen;

namespace {

// A light, slightly rough plastic; the scenes tint it per instance.
MaterialSpec StockMaterial() {
  MaterialSpec m;
  m.name = "Material";
  m.base_color = {0.8f, 0.8f, 0.8f, 1.0f};
  m.metallic = 0.0f;
  m.roughness = 0.5f;
  return m;
}

void BuildCubeFlat(ModelBuilder& b) {
  const int material = b.AddMaterial(StockMaterial());
  const int mesh = b.AddMesh("Cube", Box(glm::vec3(2.0f)), material);
  b.AddMeshNode("Cube", mesh);
}

// One step across each bevel: a chamfer whose normals blend into the faces reads as a
// rounded edge at the size the spiral of 4096 instances shows it, at 108 triangles
// instead of the 588 of three steps (the spiral's vertex work drops by that much).
void BuildBeveledCube(ModelBuilder& b) {
  const int material = b.AddMaterial(StockMaterial());
  const int mesh = b.AddMesh("Cube", BeveledBox(glm::vec3(2.0f), 0.18f, 1), material);
  b.AddMeshNode("Cube", mesh);
}

void BuildSphere(ModelBuilder& b) {
  MaterialSpec m = StockMaterial();
  m.base_color = {1.0f, 1.0f, 1.0f, 1.0f};
  m.emissive = {0.35f, 0.33f, 0.3f};  // a light marker glows a little, still shaded
  const int material = b.AddMaterial(m);
  const int mesh = b.AddMesh("Sphere", UvSphere(1.0f, 16, 32), material);
  b.AddMeshNode("Sphere", mesh);
}

}  // namespace

OXTRELLE_MODEL("data/models/zendrift/cube_flat/cube_flat.glb", BuildCubeFlat);
OXTRELLE_MODEL("data/models/zendrift/beveled_cube/beveled_cube.glb", BuildBeveledCube);
OXTRELLE_MODEL("data/models/zendrift/sphere/sphere.glb", BuildSphere);
