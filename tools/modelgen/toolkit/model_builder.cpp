/*
 * Assembles a glTF 2.0 asset in memory with tinygltf's model types and writes it either as .gltf
 * text with a .bin file or as one .glb. Vertex, index, animation and PNG image bytes all go into
 * buffer 0 through AddBufferView; accessors, textures, materials, meshes, nodes and animations are
 * appended and refer to one another by the indices the Add methods return, so a node's parent must
 * be added before it. Write serialises a copy with tinygltf, then edits the JSON with rapidjson to
 * set up the buffer entry, restore explicit single-sided flags and run the _edits callbacks before
 * packing the files.
 */
#include "toolkit/model_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <glm/gtc/type_ptr.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stb/stb_image_write.h>

namespace modelgen {

void Image::Set(int x, int y, glm::vec4 color) {
  // Writes outside the image are ignored.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  for (int c = 0; c < 4; ++c) {
    // Each channel is clamped to 0..1 and rounded to a byte: 0.5 becomes lround(127.5) = 128.
    p[c] = uint8_t(std::lround(std::clamp(color[c], 0.0f, 1.0f) * 255.0f));
  }
}

glm::vec4 Image::Get(int x, int y) const {
  // Reads outside the image return the nearest edge pixel.
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

std::vector<uint8_t> EncodePng(const Image& image) {
  std::vector<uint8_t> out;
  // stb may call the sink several times; each call appends its chunk to out.
  auto sink = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (!stbi_write_png_to_func(sink, &out, image.width, image.height, 4, image.rgba.data(),
                              image.width * 4)) {
    throw std::runtime_error("PNG encoding failed");
  }
  return out;
}

ModelBuilder::ModelBuilder() {
  _model.asset.version = "2.0";
  _model.asset.generator = "Oxtrelle model generator";
  // Buffer 0 and scene 0 exist from the start; AddBufferView always writes into buffer 0 and
  // AddNode puts root nodes into scene 0.
  _model.buffers.emplace_back();
  _model.scenes.emplace_back();
  _model.defaultScene = 0;
}

int ModelBuilder::AddBufferView(const void* data, size_t size, int target, int stride) {
  auto& buffer = _model.buffers[0].data;
  while (buffer.size() % 4 != 0) buffer.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buffer.size();
  view.byteLength = size;
  view.byteStride = size_t(stride);
  view.target = target;
  const auto* bytes = static_cast<const uint8_t*>(data);
  buffer.insert(buffer.end(), bytes, bytes + size);
  _model.bufferViews.push_back(view);
  return int(_model.bufferViews.size() - 1);
}

int ModelBuilder::AddAccessor(int view, int component_type, int count, int type,
                              const std::vector<double>& min, const std::vector<double>& max) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.componentType = component_type;
  accessor.count = size_t(count);
  accessor.type = type;
  accessor.minValues = min;
  accessor.maxValues = max;
  _model.accessors.push_back(accessor);
  return int(_model.accessors.size() - 1);
}

int ModelBuilder::AddFloatAccessor(const std::vector<float>& values, int components,
                                   bool with_bounds, int target) {
  // Values are tightly packed vectors; 9 values with 3 components make 3 elements.
  const int count = int(values.size()) / components;
  std::vector<double> min, max;
  if (with_bounds) {
    // glTF requires bounds on POSITION accessors and animation inputs; positions (0,1,2) and
    // (3,-1,5) give min (0,-1,2) and max (3,1,5).
    min.assign(size_t(components), 1e300);
    max.assign(size_t(components), -1e300);
    for (int i = 0; i < count; ++i) {
      for (int c = 0; c < components; ++c) {
        const double v = values[size_t(i * components + c)];
        min[size_t(c)] = std::min(min[size_t(c)], v);
        max[size_t(c)] = std::max(max[size_t(c)], v);
      }
    }
  }
  const int view = AddBufferView(values.data(), values.size() * sizeof(float), target);
  const int type = components == 1   ? TINYGLTF_TYPE_SCALAR
                   : components == 2 ? TINYGLTF_TYPE_VEC2
                   : components == 3 ? TINYGLTF_TYPE_VEC3
                                     : TINYGLTF_TYPE_VEC4;
  return AddAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, count, type, min, max);
}

int ModelBuilder::AddTexture(const Image& image, const std::string& name) {
  const std::vector<uint8_t> png = EncodePng(image);
  tinygltf::Image gltf_image;
  gltf_image.name = name;
  gltf_image.mimeType = "image/png";
  // The PNG is embedded in buffer 0 rather than written as a file; target 0 marks data that is not
  // a vertex or index buffer.
  gltf_image.bufferView = AddBufferView(png.data(), png.size(), 0);
  _model.images.push_back(gltf_image);
  // The first texture creates sampler 0 (linear, mipmapped, repeating), which every texture
  // shares.
  if (_model.samplers.empty()) {
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
    sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    _model.samplers.push_back(sampler);
  }
  tinygltf::Texture texture;
  texture.name = name;
  texture.source = int(_model.images.size() - 1);
  texture.sampler = 0;
  _model.textures.push_back(texture);
  return int(_model.textures.size() - 1);
}

int ModelBuilder::AddMaterial(const MaterialSpec& wanted) {
  tinygltf::Material material;
  material.name = wanted.name;
  auto& pbr = material.pbrMetallicRoughness;
  pbr.baseColorFactor = {wanted.base_color.r, wanted.base_color.g, wanted.base_color.b, wanted.base_color.a};
  pbr.metallicFactor = wanted.metallic;
  pbr.roughnessFactor = wanted.roughness;
  pbr.baseColorTexture.index = wanted.base_color_texture;
  pbr.metallicRoughnessTexture.index = wanted.metallic_roughness_texture;
  material.normalTexture.index = wanted.normal_texture;
  material.emissiveTexture.index = wanted.emissive_texture;
  material.occlusionTexture.index = wanted.occlusion_texture;
  material.emissiveFactor = {wanted.emissive.r, wanted.emissive.g, wanted.emissive.b};
  // glTF multiplies the emissive texture by the factor, so a zero factor would blank the texture;
  // 1 lets it show as painted.
  if (wanted.emissive_texture >= 0 && wanted.emissive == glm::vec3(0.0f))
    material.emissiveFactor = {1.0, 1.0, 1.0};
  // Alpha cutoff and double-sidedness are set only when the spec gives them.
  material.alphaMode = wanted.alpha_mode.empty() ? "OPAQUE" : wanted.alpha_mode;
  if (wanted.alpha_cutoff) material.alphaCutoff = *wanted.alpha_cutoff;
  if (wanted.double_sided) material.doubleSided = *wanted.double_sided;
  _model.materials.push_back(material);
  // The library leaves a false flag out; the engine's default is double-sided.
  if (wanted.double_sided && !*wanted.double_sided) _single_sided.push_back(int(_model.materials.size() - 1));
  return int(_model.materials.size() - 1);
}

namespace {
// Lays the vectors' components end to end as floats, the layout AddFloatAccessor expects.
std::vector<float> Flatten(const std::vector<glm::vec2>& v) {
  std::vector<float> out;
  out.reserve(v.size() * 2);
  for (auto x : v) out.insert(out.end(), {x.x, x.y});
  return out;
}
std::vector<float> Flatten(const std::vector<glm::vec3>& v) {
  std::vector<float> out;
  out.reserve(v.size() * 3);
  for (auto x : v) out.insert(out.end(), {x.x, x.y, x.z});
  return out;
}
std::vector<float> Flatten(const std::vector<glm::vec4>& v) {
  std::vector<float> out;
  out.reserve(v.size() * 4);
  for (auto x : v) out.insert(out.end(), {x.x, x.y, x.z, x.w});
  return out;
}
}  // namespace

int ModelBuilder::AddMesh(const std::string& name, const std::vector<PrimitiveSpec>& primitives) {
  tinygltf::Mesh mesh;
  mesh.name = name;
  for (const PrimitiveSpec& wanted : primitives) {
    // A copy, so normals, tangents and colours filled in below leave the caller's mesh untouched.
    MeshData data = wanted.mesh;
    const size_t n = data.VertexCount();
    if (n == 0) throw std::invalid_argument("mesh " + name + ": a primitive without vertices");
    tinygltf::Primitive primitive;
    primitive.mode = wanted.mode;
    primitive.material = wanted.material;
    primitive.attributes["POSITION"] = AddFloatAccessor(Flatten(data.positions), 3, true);
    if (wanted.normals) {
      // Normals are recomputed only when their count does not match the vertices.
      if (data.normals.size() != n) ComputeSmoothNormals(data);
      primitive.attributes["NORMAL"] = AddFloatAccessor(Flatten(data.normals), 3, false);
    }
    if (wanted.uvs && data.uvs.size() == n) {
      primitive.attributes["TEXCOORD_0"] = AddFloatAccessor(Flatten(data.uvs), 2, false);
      // Tangents need texture coordinates and normals, and ComputeTangents reads the indices as
      // triangles, hence the mode check.
      if (wanted.tangents && wanted.normals && wanted.mode == TINYGLTF_MODE_TRIANGLES) {
        if (data.tangents.size() != n) ComputeTangents(data);
        primitive.attributes["TANGENT"] = AddFloatAccessor(Flatten(data.tangents), 4, false);
      }
    }
    if (wanted.colors) {
      // Missing or mismatched colours become opaque white for every vertex.
      if (data.colors.size() != n) data.colors.assign(n, glm::vec4(1.0f));
      primitive.attributes["COLOR_0"] = AddFloatAccessor(Flatten(data.colors), 4, false);
    }
    // Indices: 16 bits while they fit.
    std::vector<uint32_t> indices = data.indices;
    // Without indices the vertices are drawn in order, 0 to n - 1.
    if (indices.empty()) {
      indices.resize(n);
      for (size_t i = 0; i < n; ++i) indices[i] = uint32_t(i);
    }
    for (uint32_t i : indices) {
      if (i >= n) throw std::invalid_argument("mesh " + name + ": index past the vertices");
    }
    // With n at most 65535 every index is below 65535 and fits in 16 bits, halving the index
    // bytes.
    if (n <= 65535) {
      std::vector<uint16_t> shorts(indices.begin(), indices.end());
      const int view = AddBufferView(shorts.data(), shorts.size() * 2,
                                     TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      primitive.indices = AddAccessor(view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                      int(shorts.size()), TINYGLTF_TYPE_SCALAR);
    } else {
      const int view = AddBufferView(indices.data(), indices.size() * 4,
                                     TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      primitive.indices = AddAccessor(view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                      int(indices.size()), TINYGLTF_TYPE_SCALAR);
    }
    for (const MorphTargetSpec& target : wanted.targets) {
      std::map<std::string, int> attributes;
      if (!target.position_deltas.empty())
        attributes["POSITION"] = AddFloatAccessor(Flatten(target.position_deltas), 3, true);
      if (!target.normal_deltas.empty())
        attributes["NORMAL"] = AddFloatAccessor(Flatten(target.normal_deltas), 3, false);
      primitive.targets.push_back(attributes);
    }
    _vertices += n;
    mesh.primitives.push_back(primitive);
  }
  // The mesh's default weights come from the first primitive's target count, all zero.
  if (!primitives.empty() && !primitives[0].targets.empty())
    mesh.weights.assign(primitives[0].targets.size(), 0.0);
  _model.meshes.push_back(mesh);
  return int(_model.meshes.size() - 1);
}

int ModelBuilder::AddMesh(const std::string& name, const MeshData& mesh, int material) {
  PrimitiveSpec wanted;
  wanted.mesh = mesh;
  wanted.material = material;
  // One primitive with PrimitiveSpec's defaults for mode and the attribute flags.
  return AddMesh(name, std::vector<PrimitiveSpec>{wanted});
}

int ModelBuilder::AddNode(const NodeSpec& wanted) {
  tinygltf::Node node;
  node.name = wanted.name;
  node.mesh = wanted.mesh;
  if (wanted.matrix) {
    // glm stores matrices column by column, the order glTF expects for a node matrix.
    const float* m = glm::value_ptr(*wanted.matrix);
    node.matrix.assign(m, m + 16);
  }
  if (wanted.translation) node.translation = {wanted.translation->x, wanted.translation->y, wanted.translation->z};
  // Quaternion components go x, y, z, w as glTF stores them; each transform part is set only when
  // given.
  if (wanted.rotation) node.rotation = {wanted.rotation->x, wanted.rotation->y, wanted.rotation->z, wanted.rotation->w};
  if (wanted.scale) node.scale = {wanted.scale->x, wanted.scale->y, wanted.scale->z};
  node.weights.assign(wanted.weights.begin(), wanted.weights.end());
  _model.nodes.push_back(node);
  const int index = int(_model.nodes.size() - 1);
  if (wanted.parent >= 0) {
    // Requiring the parent to come first means every parent already exists and the hierarchy
    // cannot loop.
    if (wanted.parent >= index) throw std::invalid_argument("node parent must come first");
    _model.nodes[size_t(wanted.parent)].children.push_back(index);
  } else {
    // Nodes without a parent become roots of scene 0.
    _model.scenes[0].nodes.push_back(index);
  }
  return index;
}

int ModelBuilder::AddMeshNode(const std::string& name, int mesh, int parent, glm::vec3 translation) {
  NodeSpec wanted;
  wanted.name = name;
  wanted.mesh = mesh;
  wanted.parent = parent;
  // A zero translation is left out, giving a node without a transform.
  if (translation != glm::vec3(0.0f)) wanted.translation = translation;
  return AddNode(wanted);
}

int ModelBuilder::AddAnimation(const std::string& name, const std::vector<ChannelSpec>& channels) {
  tinygltf::Animation animation;
  animation.name = name;
  for (const ChannelSpec& c : channels) {
    // Rotations are quaternions of four values; any other path is written as three per key.
    const int components = c.path == "rotation" ? 4 : 3;
    tinygltf::AnimationSampler sampler;
    // Key times are the sampler input, which glTF requires to carry bounds; target 0 as this is
    // not vertex data.
    sampler.input = AddFloatAccessor(c.times, 1, true, 0);
    sampler.output = AddFloatAccessor(c.values, components, false, 0);
    sampler.interpolation = "LINEAR";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = int(animation.samplers.size() - 1);
    channel.target_node = c.node;
    channel.target_path = c.path;
    animation.channels.push_back(channel);
  }
  _model.animations.push_back(animation);
  return int(_model.animations.size() - 1);
}

namespace {
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  // Little-endian, as GLB requires: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

std::map<std::string, std::vector<uint8_t>> ModelBuilder::Write(const std::string& file_name) const {
  // Works on a copy so Write stays const and can be called again.
  tinygltf::Model model = _model;
  std::vector<uint8_t> bin = model.buffers[0].data;
  while (bin.size() % 4 != 0) bin.push_back(0);
  // The padded bytes are kept in bin; the buffer entry in the JSON is rewritten below.
  model.buffers[0].data.clear();  // the bytes are written below, not as text
  // Only a name ending in .glb, with something before it, selects the binary container.
  const bool binary = file_name.size() > 4 && file_name.substr(file_name.size() - 4) == ".glb";
  tinygltf::TinyGLTF writer;
  std::ostringstream stream;
  if (!writer.WriteGltfSceneToStream(&model, stream, false, false))
    throw std::runtime_error("writing " + file_name + " failed");
  rapidjson::Document doc;
  // The JSON is parsed back so entries tinygltf writes differently can be edited.
  doc.Parse(stream.str().c_str());
  if (doc.HasParseError()) throw std::runtime_error("writing " + file_name + ": bad JSON");
  auto& alloc = doc.GetAllocator();
  // Everything before the last dot, so "models/crate.gltf" gives "models/crate.bin"; a name
  // without a dot keeps it whole.
  const std::string stem = file_name.substr(0, file_name.find_last_of('.'));
  const std::string bin_name = stem + ".bin";
  if (bin.empty()) {
    // Without any bytes the buffers array is removed altogether.
    doc.RemoveMember("buffers");
  } else {
    auto& buffer = doc["buffers"][0];
    buffer.RemoveMember("uri");
    buffer["byteLength"].SetUint64(bin.size());
    // In a .glb a buffer without uri refers to the BIN chunk, so the uri is added only for .gltf.
    if (!binary) buffer.AddMember("uri", rapidjson::Value(bin_name.c_str(), alloc), alloc);
  }
  for (int m : _single_sided) {
    auto& material = doc["materials"][rapidjson::SizeType(m)];
    material.RemoveMember("doubleSided");
    material.AddMember("doubleSided", false, alloc);
  }
  // Callbacks run last, in the order added, on the final JSON.
  for (const auto& edit : _edits) edit(doc);
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> json(text);
  doc.Accept(json);
  std::map<std::string, std::vector<uint8_t>> files;
  if (!binary) {
    files[file_name].assign(text.GetString(), text.GetString() + text.GetSize());
    if (!bin.empty()) files[bin_name] = bin;
    return files;
  }
  std::vector<uint8_t> json_chunk(text.GetString(), text.GetString() + text.GetSize());
  while (json_chunk.size() % 4 != 0) json_chunk.push_back(' ');
  std::vector<uint8_t> out;
  // 12-byte header, 8-byte JSON chunk header and JSON, then an 8-byte header and the bytes for
  // BIN; JSON of 100 and BIN of 40 give 168.
  const size_t total = 12 + 8 + json_chunk.size() + (bin.empty() ? 0 : 8 + bin.size());
  AppendU32(out, 0x46546C67u);  // "glTF"
  // Container version 2, followed by the total length.
  AppendU32(out, 2);
  AppendU32(out, uint32_t(total));
  AppendU32(out, uint32_t(json_chunk.size()));
  AppendU32(out, 0x4E4F534Au);  // "JSON"
  out.insert(out.end(), json_chunk.begin(), json_chunk.end());
  if (!bin.empty()) {
    // The BIN chunk header: its length, then its type.
    AppendU32(out, uint32_t(bin.size()));
    AppendU32(out, 0x004E4942u);  // "BIN"
    out.insert(out.end(), bin.begin(), bin.end());
  }
  files[file_name] = std::move(out);
  return files;
}

}  // namespace modelgen
