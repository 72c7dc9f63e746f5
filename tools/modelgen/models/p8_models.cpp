// Production 8's launch, Earth and relay-station models, described with the shape
// builder and handed to the generator's model builder.
#include <glm/gtc/quaternion.hpp>

#include "models/model_desc.h"
#include "registry.h"

using namespace modelgen;

namespace {

// Copies the four vertex and index arrays unchanged into the generator's mesh type.
MeshData ToMeshData(const shapes::Mesh& m) {
  MeshData out;
  out.positions = m.positions;
  out.normals = m.normals;
  out.uvs = m.uvs;
  out.indices = m.indices;
  return out;
}

// Replays a ModelDesc into the builder. Materials go first, since primitives refer to them. Nodes
// follow in desc order, each node's mesh added before the node itself.
void Build(ModelBuilder& b, const models::ModelDesc& desc) {
  // Maps each desc material index to the index the builder returned.
  std::vector<int> materials;
  for (const models::MaterialDesc& md : desc.materials) {
    MaterialSpec material;
    material.name = md.name;
    material.base_color = md.base_color;
    material.metallic = md.metallic;
    material.roughness = md.roughness;
    material.emissive = md.emissive;
    if (md.blend) material.alpha_mode = "BLEND";
    if (!md.base_picture.pixels.empty()) {
      const models::Picture& pic = md.base_picture;
      Image image(pic.width, pic.height);
      // Expands each pixel to RGBA and fills missing channels with 255. A 3-channel pixel (255, 0,
      // 0) becomes (255, 0, 0, 255).
      for (size_t i = 0; i < size_t(pic.width) * size_t(pic.height); ++i) {
        for (int c = 0; c < 4; ++c)
          image.rgba[i * 4 + size_t(c)] = c < pic.channels ? pic.pixels[i * size_t(pic.channels) + size_t(c)] : 255;
      }
      material.base_color_texture = b.AddTexture(image, md.name);
    }
    materials.push_back(b.AddMaterial(material));
  }
  for (const models::NodeDesc& nd : desc.nodes) {
    NodeSpec node;
    node.name = nd.name;
    // The parent is passed on as the desc's node index.
    node.parent = nd.parent;
    // Only transforms that differ from the defaults are set.
    if (nd.translation != glm::vec3(0.0f)) node.translation = nd.translation;
    if (nd.rotation_angle != 0.0f) node.rotation = glm::angleAxis(nd.rotation_angle, glm::normalize(nd.rotation_axis));
    if (nd.scale != glm::vec3(1.0f)) node.scale = nd.scale;
    if (!nd.primitives.empty()) {
      std::vector<PrimitiveSpec> primitives;
      for (const models::Primitive& p : nd.primitives) {
        PrimitiveSpec primitive;
        primitive.mesh = ToMeshData(p.mesh);
        primitive.material = materials[size_t(p.material)];
        primitives.push_back(std::move(primitive));
      }
      node.mesh = b.AddMesh(nd.name, primitives);
    }
    b.AddNode(node);
  }
}

// Each wrapper builds a fresh ModelDesc on every call.
void BuildRocket(ModelBuilder& b) { Build(b, models::RocketVU3()); }
void BuildComplex(ModelBuilder& b) { Build(b, models::LaunchComplex()); }
void BuildEarth(ModelBuilder& b) { Build(b, models::EarthGlobe()); }
void BuildStation(ModelBuilder& b) { Build(b, models::RelayStation()); }

}  // namespace

// Pairs each output path with its build function.
OXTRELLE_MODEL("data/models/zendrift/gh22_pexa11/VU3.glb", BuildRocket);
OXTRELLE_MODEL("data/models/zendrift/gh22_pexa11/ZSA Launch Complex 47 Geometry Modifiers Applied.glb",
               BuildComplex);
OXTRELLE_MODEL("data/models/zendrift/gh22_pexa11/Earth.glb", BuildEarth);
OXTRELLE_MODEL("data/models/zendrift/gh22_pexa11/RS-8025.glb", BuildStation);
