// Writes a ModelDesc as binary glTF with tinygltf: one buffer, one mesh per node with
// one primitive per material, pictures embedded as PNG.
#include <stb/stb_image_write.h>

// This tool's own compilation of tinygltf: it only writes, so no image codecs.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_USE_RAPIDJSON
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <glm/gtc/quaternion.hpp>

#include "model_desc.h"

namespace models {

namespace {

// Ends the process with status 1 instead of throwing, so a failing call never returns.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "modelgen: %s\n", message.c_str());
  std::exit(1);
}

// Callback for stb's PNG writer: the context is the output vector, and each chunk is appended in
// the order it is emitted.
void PngSink(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Packs all data into buffer 0, which the constructor creates. It keeps a reference, so it must
// not outlive the model.
class Packer {
 public:
  explicit Packer(tinygltf::Model& model) : _model(model) { _model.buffers.emplace_back(); }

  // Appends bytes (4-aligned) and a view of them; returns the view index.
  int View(const void* data, size_t size, int target) {
    // Padding to a multiple of 4 keeps each view aligned for 4-byte floats and indices. A 7-byte
    // buffer gets one zero, so the next view starts at 8.
    auto& bytes = _model.buffers[0].data;
    while (bytes.size() % 4) bytes.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bytes.size();
    view.byteLength = size;
    // Image data passes target 0, since it is neither vertex nor index data.
    view.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + size);
    _model.bufferViews.push_back(view);
    return int(_model.bufferViews.size() - 1);
  }

  // The accessor is tightly packed from the start of its view; the return value is its index in
  // model.accessors.
  int Accessor(int view, int component, size_t count, int type) {
    tinygltf::Accessor a;
    a.bufferView = view;
    a.componentType = component;
    a.count = count;
    a.type = type;
    _model.accessors.push_back(a);
    return int(_model.accessors.size() - 1);
  }

 private:
  tinygltf::Model& _model;
};

}  // namespace

void WriteGlb(const ModelDesc& desc, const std::string& file) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "oxtrelle-modelgen";
  Packer pack(model);

  // Materials are added in desc order, so a Primitive's material index is also its glTF material
  // index.
  for (const MaterialDesc& md : desc.materials) {
    tinygltf::Material mat;
    mat.name = md.name;
    mat.pbrMetallicRoughness.baseColorFactor = {md.base_color.r, md.base_color.g, md.base_color.b,
                                                md.base_color.a};
    mat.pbrMetallicRoughness.metallicFactor = md.metallic;
    mat.pbrMetallicRoughness.roughnessFactor = md.roughness;
    // Emissive and blend are written only when they differ from the glTF defaults, black and
    // opaque.
    if (md.emissive != glm::vec3(0.0f)) mat.emissiveFactor = {md.emissive.r, md.emissive.g, md.emissive.b};
    if (md.blend) mat.alphaMode = "BLEND";
    if (!md.base_picture.pixels.empty()) {
      const Picture& pic = md.base_picture;
      std::vector<unsigned char> png;
      // This is a global stb setting; 9 is its strongest compression.
      stbi_write_png_compression_level = 9;
      // The row stride is width × channels bytes, so pixels must be packed rows, top first. For
      // example, 256 pixels × 4 channels gives 1024 bytes per row.
      if (!stbi_write_png_to_func(PngSink, &png, pic.width, pic.height, pic.channels, pic.pixels.data(),
                                  pic.width * pic.channels))
        Fail("cannot encode the picture of material " + md.name);
      tinygltf::Image image;
      image.name = md.name;
      image.mimeType = "image/png";
      // The PNG is embedded through a buffer view, not a URI.
      image.bufferView = pack.View(png.data(), png.size(), 0);
      model.images.push_back(image);
      tinygltf::Sampler sampler;
      sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
      sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
      // Wraps along u and clamps along v.
      sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
      sampler.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
      model.samplers.push_back(sampler);
      tinygltf::Texture tex;
      // Each textured material gets its own image, sampler and texture, linked by the indices just
      // pushed.
      tex.source = int(model.images.size() - 1);
      tex.sampler = int(model.samplers.size() - 1);
      model.textures.push_back(tex);
      mat.pbrMetallicRoughness.baseColorTexture.index = int(model.textures.size() - 1);
    }
    model.materials.push_back(mat);
  }

  tinygltf::Scene scene;
  scene.name = "Scene";
  for (size_t i = 0; i < desc.nodes.size(); ++i) {
    const NodeDesc& nd = desc.nodes[i];
    tinygltf::Node node;
    node.name = nd.name;
    // Translation, rotation and scale are written only when they are not the identity.
    if (nd.translation != glm::vec3(0.0f)) node.translation = {nd.translation.x, nd.translation.y, nd.translation.z};
    if (nd.rotation_angle != 0.0f) {
      const glm::quat q = glm::angleAxis(nd.rotation_angle, glm::normalize(nd.rotation_axis));
      // Listed in glTF's x, y, z, w order.
      node.rotation = {q.x, q.y, q.z, q.w};
    }
    if (nd.scale != glm::vec3(1.0f)) node.scale = {nd.scale.x, nd.scale.y, nd.scale.z};
    if (!nd.primitives.empty()) {
      tinygltf::Mesh mesh;
      mesh.name = nd.name;
      for (const Primitive& p : nd.primitives) {
        const shapes::Mesh& g = p.mesh;
        // An empty mesh adds no primitive.
        if (g.Empty()) continue;
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.material = p.material;
        // Normals and uvs are also read as n entries, so they must be as long as positions.
        const size_t n = g.positions.size();
        // Each position takes 12 bytes, three 4-byte floats; uvs take 8 bytes and indices 4 bytes
        // each.
        const int pos = pack.Accessor(pack.View(g.positions.data(), n * 12, TINYGLTF_TARGET_ARRAY_BUFFER),
                                      TINYGLTF_COMPONENT_TYPE_FLOAT, n, TINYGLTF_TYPE_VEC3);
        // glTF requires min and max on POSITION. The ±1e30 start lets the first vertex replace
        // both bounds.
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (const glm::vec3& v : g.positions) lo = glm::min(lo, v), hi = glm::max(hi, v);
        model.accessors[size_t(pos)].minValues = {lo.x, lo.y, lo.z};
        model.accessors[size_t(pos)].maxValues = {hi.x, hi.y, hi.z};
        prim.attributes["POSITION"] = pos;
        prim.attributes["NORMAL"] =
            pack.Accessor(pack.View(g.normals.data(), n * 12, TINYGLTF_TARGET_ARRAY_BUFFER),
                          TINYGLTF_COMPONENT_TYPE_FLOAT, n, TINYGLTF_TYPE_VEC3);
        prim.attributes["TEXCOORD_0"] =
            pack.Accessor(pack.View(g.uvs.data(), n * 8, TINYGLTF_TARGET_ARRAY_BUFFER),
                          TINYGLTF_COMPONENT_TYPE_FLOAT, n, TINYGLTF_TYPE_VEC2);
        prim.indices = pack.Accessor(
            pack.View(g.indices.data(), g.indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, g.indices.size(), TINYGLTF_TYPE_SCALAR);
        mesh.primitives.push_back(prim);
      }
      model.meshes.push_back(mesh);
      node.mesh = int(model.meshes.size() - 1);
    }
    model.nodes.push_back(node);
  }
  // Children are linked in a second pass, after every node exists, because a parent may come
  // later. glTF node i is desc node i, and a negative parent makes a scene root.
  for (size_t i = 0; i < desc.nodes.size(); ++i) {
    const int parent = desc.nodes[i].parent;
    if (parent < 0)
      scene.nodes.push_back(int(i));
    else
      model.nodes[size_t(parent)].children.push_back(int(i));
  }
  model.scenes.push_back(scene);
  model.defaultScene = 0;
  model.buffers[0].name = "data";

  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  tinygltf::TinyGLTF writer;
  // The arguments are: embed images, embed buffers, no pretty printing, binary GLB.
  if (!writer.WriteGltfSceneToFile(&model, file, true, true, false, true)) Fail("cannot write " + file);
}

}  // namespace models
