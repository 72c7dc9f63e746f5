// Small models for the engine's tests: names, transforms, morph targets, textures,
// animations and interleaved data (test_models/objects3d, valid glTF), and damaged files
// that the import must refuse (test_models/broken, each one fault).
#include <zlib.h>

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "registry.h"
#include "toolkit/geometry.h"
#include "toolkit/paint.h"

using namespace modelgen;

namespace {

// ---- well-formed fixtures ------------------------------------------------------------

// Two nodes named "Cube", an unnamed node and an unnamed material; tangents are VEC4.
void BuildCube(ModelBuilder& b) {
  // The material keeps an empty name, which is what makes it the unnamed material; its colour
  // differs from the defaults, so it is not left out as empty.
  MaterialSpec unnamed;
  unnamed.base_color = {0.2f, 0.4f, 0.8f, 1.0f};
  const int material = b.AddMaterial(unnamed);
  const int mesh = b.AddMesh("CubeMesh", Box(glm::vec3(2.0f)), material);
  // Both mesh nodes share one mesh and the name "Cube", two units either side of the origin, so a
  // lookup by name has two matches.
  b.AddMeshNode("Cube", mesh, -1, {-2, 0, 0});
  b.AddMeshNode("Cube", mesh, -1, {2, 0, 0});
  // A node with no name and no mesh, only a translation.
  NodeSpec empty;
  empty.translation = glm::vec3(0, 3, 0);
  b.AddNode(empty);
}

// A .gltf with its buffer in a .bin beside it: a chain of TRS nodes, a matrix node, and a
// material that states neither roughness nor double-sidedness.
void BuildTransforms(ModelBuilder& b) {
  MaterialSpec m;
  m.name = "Plain";
  // Roughness and metallic are both set to glTF's default of 1, so neither needs writing.
  m.roughness = 1.0f;  // glTF's default: not written
  m.metallic = 1.0f;
  const int material = b.AddMaterial(m);
  const int mesh = b.AddMesh("Box", Box(glm::vec3(1.0f, 2.0f, 3.0f)), material);
  NodeSpec root;
  root.name = "Root";
  root.translation = glm::vec3(1, 2, 3);
  const int r = b.AddNode(root);
  NodeSpec spin;
  spin.name = "Spin";
  spin.parent = r;
  // A quarter turn about y, under Root; Scaled inherits both Root's translation and this turn.
  spin.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  const int s = b.AddNode(spin);
  NodeSpec scaled;
  scaled.name = "Scaled";
  scaled.parent = s;
  scaled.mesh = mesh;
  scaled.translation = glm::vec3(0, 0, 1);
  scaled.scale = glm::vec3(2, 2, 2);
  b.AddNode(scaled);
  NodeSpec matrix;
  matrix.name = "Matrix";
  matrix.mesh = mesh;
  // Translation times scale applies the scale first: the local point (0, 1, 0) becomes (0, 3, 0),
  // then (5, 3, 0).
  matrix.matrix = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)) *
                  glm::scale(glm::mat4(1.0f), glm::vec3(1, 3, 1));
  b.AddNode(matrix);
}

// A plane with two morph targets and default weights on its node.
void BuildMorph(ModelBuilder& b) {
  MaterialSpec m;
  m.name = "Morph";
  const int material = b.AddMaterial(m);
  PrimitiveSpec p;
  p.mesh = Grid(2, 2, 2, 2);
  p.material = material;
  // Each target holds one delta per vertex of the grid, so the delta lists match the vertex count.
  const size_t n = p.mesh.VertexCount();
  MorphTargetSpec lift, slide;
  // "lift" moves every vertex up by 1; "slide" moves it 0.5 along x and carries zero normal
  // deltas, so only the second target has a NORMAL attribute.
  for (size_t i = 0; i < n; ++i) {
    lift.position_deltas.push_back({0, 1, 0});
    slide.position_deltas.push_back({0.5f, 0, 0});
    slide.normal_deltas.push_back({0, 0, 0});
  }
  p.targets = {lift, slide};
  const int mesh = b.AddMesh("Sheet", std::vector<PrimitiveSpec>{p});
  NodeSpec node;
  node.name = "Sheet";
  node.mesh = mesh;
  // With these weights a vertex rests at its position plus 0.25 × (0, 1, 0) + 0.5 × (0.5, 0, 0),
  // i.e. shifted by (0.25, 0.25, 0).
  node.weights = {0.25f, 0.5f};
  b.AddNode(node);
}

// 16-bit grey PNG bytes (the generator's own writer does 8-bit RGBA only).
std::vector<uint8_t> Grey16Png(int width, int height) {
  // Each row is a filter byte of 0 followed by two big-endian bytes per pixel.
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      // The value climbs from the top-left to the bottom-right corner: for 4 × 4 the divisor is 6,
      // so (0, 0) gives 0 and (3, 3) gives 65535.
      const uint16_t v = uint16_t((x + y) * 65535 / (width + height - 2));
      raw.push_back(uint8_t(v >> 8));
      raw.push_back(uint8_t(v & 0xff));
    }
  }
  // compressBound gives room for the worst case; compress2 then writes the real length back into
  // size, and packed is trimmed to it.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
  packed.resize(size);
  // The eight-byte PNG signature comes first, then the chunks in order.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    auto u32 = [&](uint32_t v) {
      for (int i = 3; i >= 0; --i) png.push_back(uint8_t(v >> (8 * i)));
    };
    u32(uint32_t(data.size()));
    // The CRC covers the chunk type and its data but not the length, so it starts after the length
    // bytes.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    u32(uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
  };
  // Width and height each fill only the lowest byte of their four, so both must be under 256; then
  // bit depth 16, colour type 0 (grey), and default compression, filter and interlace.
  std::vector<uint8_t> ihdr = {0, 0, 0, uint8_t(width), 0, 0, 0, uint8_t(height), 16, 0, 0, 0, 0};
  chunk("IHDR", ihdr);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

// Every texture slot filled; the occlusion map is a 16-bit grey image and the emissive
// map switches the object's glow on.
void BuildTextured(ModelBuilder& b) {
  // A checker of 4 × 4 cells in uv: (0.3, 0.1) gives 1 + 0, odd, so blue, and (0.3, 0.3) gives 1 +
  // 1, even, so orange.
  const int base = b.AddTexture(Paint(8, 8, [](glm::vec2 uv) {
    const bool check = (int(uv.x * 4) + int(uv.y * 4)) % 2 == 0;
    return check ? glm::vec4(1, 0.5f, 0, 1) : glm::vec4(0, 0.5f, 1, 1);
  }), "checker");
  // The height rises along u, so the normals tilt along x only; this texture is given an empty
  // name.
  const int normal = b.AddTexture(NormalMapFromHeight(8, 8, [](glm::vec2 uv) { return uv.x; }, 1.0f), "");
  const int emissive = b.AddTexture(Paint(4, 4, [](glm::vec2) { return glm::vec4(1, 1, 0, 1); }), "glow");
  const int metal = b.AddTexture(Paint(4, 4, [](glm::vec2) { return MetalRough(1, 0.5f); }), "mr");
  const std::vector<uint8_t> grey = Grey16Png(4, 4);
  tinygltf::Image image;
  image.name = "grey16";
  image.mimeType = "image/png";
  // The 16-bit PNG bypasses AddTexture and goes in as raw bytes in a buffer view, with an image
  // and a texture pushed by hand.
  image.bufferView = b.AddBufferView(grey.data(), grey.size(), 0);
  b.model().images.push_back(image);
  tinygltf::Texture occlusion_texture;
  occlusion_texture.source = int(b.model().images.size() - 1);
  // Reuses sampler 0, which the AddTexture calls above are relied on to have created.
  occlusion_texture.sampler = 0;
  b.model().textures.push_back(occlusion_texture);
  MaterialSpec m;
  m.name = "Textured";
  m.base_color_texture = base;
  m.normal_texture = normal;
  m.emissive_texture = emissive;
  m.metallic_roughness_texture = metal;
  // The occlusion slot points at the texture just pushed, the last one in the list.
  m.occlusion_texture = int(b.model().textures.size() - 1);
  const int material = b.AddMaterial(m);
  b.AddMeshNode("Panel", b.AddMesh("Panel", Box(glm::vec3(1)), material));
}

// Two animations, the first with extras; the second has a channel without a target node,
// which the parser leaves out.
void BuildAnimated(ModelBuilder& b) {
  MaterialSpec m;
  m.name = "Anim";
  const int mesh = b.AddMesh("Box", Box(glm::vec3(1)), b.AddMaterial(m));
  const int first = b.AddMeshNode("First", mesh);
  // "Second" is a child of "First", one unit above it.
  const int second = b.AddMeshNode("Second", mesh, first, {0, 1, 0});
  // Keyframe times 0 and 1; the translation runs from (0, 0, 0) to (0, 2, 0).
  b.AddAnimation("Move", {{second, "translation", {0, 1}, {0, 0, 0, 0, 2, 0}}});
  // Rotation keys are xyzw quaternions: none, a quarter turn about y, then a half turn about y;
  // scale goes from 1 to 2.
  b.AddAnimation("Turn", {{first, "rotation", {0, 1, 2}, {0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 1, 0, 0}},
                          {first, "scale", {0, 1}, {1, 1, 1, 2, 2, 2}}});
  // glTF lets an extension name the target instead; the import keeps "no node".
  b.EditJson([](rapidjson::Document& doc) {
    // The scale channel of "Turn" loses its node, leaving a target with only a path.
    doc["animations"][1]["channels"][1]["target"].RemoveMember("node");
    rapidjson::Value extras(rapidjson::kObjectType);
    extras.AddMember("loop", true, doc.GetAllocator());
    // Extras are added only to "Move", as the object {"loop": true}.
    doc["animations"][0].AddMember("extras", extras, doc.GetAllocator());
  });
}

// Positions and normals interleaved in one buffer view (stride 24).
void BuildInterleaved(ModelBuilder& b) {
  MaterialSpec m;
  m.name = "Interleaved";
  const int material = b.AddMaterial(m);
  // Four vertices of six floats each: position then normal, 24 bytes per vertex.
  const float data[] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1,
                        1, 1, 0, 0, 0, 1};
  // The stride of 24 makes both accessors step over each other's floats in the shared view.
  const int view = b.AddBufferView(data, sizeof(data), TINYGLTF_TARGET_ARRAY_BUFFER, 24);
  const int positions = b.AddAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, 4, TINYGLTF_TYPE_VEC3,
                                      {0, 0, 0}, {1, 1, 0});
  // The normal accessor is a copy of the position accessor moved 12 bytes on, so it reads the
  // second three floats of each vertex.
  tinygltf::Accessor normals = b.model().accessors[size_t(positions)];
  normals.byteOffset = 12;
  // The copied bounds belong to the positions, so they are dropped rather than stated for the
  // normals.
  normals.minValues.clear();
  normals.maxValues.clear();
  b.model().accessors.push_back(normals);
  const int normal_accessor = int(b.model().accessors.size() - 1);
  // Two triangles sharing the edge 1–2 make up the quad.
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  const int index_view = b.AddBufferView(indices, sizeof(indices), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  const int index_accessor = b.AddAccessor(index_view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 6, TINYGLTF_TYPE_SCALAR);
  tinygltf::Primitive primitive;
  primitive.attributes["POSITION"] = positions;
  primitive.attributes["NORMAL"] = normal_accessor;
  primitive.indices = index_accessor;
  primitive.material = material;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh mesh;
  mesh.name = "Quad";
  mesh.primitives.push_back(primitive);
  b.model().meshes.push_back(mesh);
  b.AddMeshNode("Quad", int(b.model().meshes.size() - 1));
}

OXTRELLE_FIXTURE("test_models/objects3d/cube.glb", BuildCube);
OXTRELLE_FIXTURE("test_models/objects3d/transforms/transforms.gltf", BuildTransforms);
OXTRELLE_FIXTURE("test_models/objects3d/morph.glb", BuildMorph);
OXTRELLE_FIXTURE("test_models/objects3d/textured.glb", BuildTextured);
OXTRELLE_FIXTURE("test_models/objects3d/animated.glb", BuildAnimated);
OXTRELLE_FIXTURE("test_models/objects3d/interleaved.glb", BuildInterleaved);

// ---- damaged files: a small good model and one edit each --------------------------------

// One triangle (3 vertices, 16-bit indices), one material, two nodes: "A" and its child "B".
void BuildBase(ModelBuilder& b) {
  // The colour differs from the default, so baseColorFactor is written; base_color_factor_short
  // relies on that.
  MaterialSpec m;
  m.name = "Base";
  m.base_color = {0.9f, 0.9f, 0.9f, 1.0f};
  const int material = b.AddMaterial(m);
  MeshData tri;
  tri.AddVertex({0, 0, 0}, {0, 0, 1}, {0, 0});
  tri.AddVertex({1, 0, 0}, {0, 0, 1}, {1, 0});
  tri.AddVertex({0, 1, 0}, {0, 0, 1}, {0, 1});
  tri.AddTriangle(0, 1, 2);
  const int mesh = b.AddMesh("Tri", tri, material);
  const int a = b.AddMeshNode("A", mesh);
  b.AddMeshNode("B", mesh, a);
}

using Json = rapidjson::Document;

// The accessor of the base's first primitive attribute or of its indices.
rapidjson::Value& Primitive0(Json& d) { return d["meshes"][0]["primitives"][0]; }

// Each use builds the good base, then applies its one edit to the written JSON; alloc is declared
// for edits that add values, and the void cast keeps those that don't from warning.
#define BROKEN(name, file, ...)                                         \
  void Build_##name(ModelBuilder& b) {                                  \
    BuildBase(b);                                                       \
    b.EditJson([](Json & d) {                                           \
      auto& alloc = d.GetAllocator();                                   \
      (void)alloc;                                                      \
      __VA_ARGS__;                                                      \
    });                                                                 \
  }                                                                     \
  OXTRELLE_BROKEN_FIXTURE("test_models/broken/" file, Build_##name)

// The base has two nodes, so child index 5 points past them.
BROKEN(child_out_of_range, "child_out_of_range.glb", d["nodes"][0]["children"][0].SetInt(5));
// A new node "C" also lists node 1 as its child, so "B" has two parents: "A" and "C".
BROKEN(two_parents, "two_parents.glb", {
  rapidjson::Value c(rapidjson::kObjectType);
  rapidjson::Value children(rapidjson::kArrayType);
  children.PushBack(1, alloc);
  c.AddMember("name", "C", alloc);
  c.AddMember("children", children, alloc);
  d["nodes"].PushBack(c, alloc);
});
// "B" gets "A" as its child, closing the loop A → B → A.
BROKEN(own_ancestor, "own_ancestor.glb", {
  rapidjson::Value children(rapidjson::kArrayType);
  children.PushBack(0, alloc);
  d["nodes"][1].AddMember("children", children, alloc);
});
// Texture index 3, while the base adds no textures.
BROKEN(texture_out_of_range, "texture_out_of_range.glb", {
  rapidjson::Value info(rapidjson::kObjectType);
  info.AddMember("index", 3, alloc);
  d["materials"][0]["pbrMetallicRoughness"].AddMember("baseColorTexture", info, alloc);
});
// The base has a single material, index 0.
BROKEN(material_out_of_range, "material_out_of_range.glb", Primitive0(d)["material"].SetInt(5));
// The base has a single mesh, index 0.
BROKEN(mesh_out_of_range, "mesh_out_of_range.glb", d["nodes"][1]["mesh"].SetInt(4));
BROKEN(accessor_out_of_range, "accessor_out_of_range.glb",
       Primitive0(d)["attributes"]["POSITION"].SetInt(40));
BROKEN(buffer_view_out_of_range, "buffer_view_out_of_range.glb",
       d["accessors"][0]["bufferView"].SetInt(42));
// Dropping the last element leaves three numbers where glTF asks for four.
BROKEN(base_color_factor_short, "base_color_factor_short.glb",
       d["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"].PopBack());
// Fifteen numbers instead of sixteen; i % 5 == 0 puts ones at 0, 5 and 10, the diagonal positions
// of those fifteen.
BROKEN(matrix_short, "matrix_short.glb", {
  rapidjson::Value matrix(rapidjson::kArrayType);
  for (int i = 0; i < 15; ++i) matrix.PushBack(i % 5 == 0 ? 1.0 : 0.0, alloc);
  d["nodes"][0].AddMember("matrix", matrix, alloc);
});
// Whichever accessor was written first now claims 1000 elements over a three-vertex triangle's
// data.
BROKEN(accessor_too_long, "accessor_too_long.glb", d["accessors"][0]["count"].SetInt(1000));
// A byteStride of 4 on the first buffer view.
BROKEN(stride_too_small, "stride_too_small.glb",
       d["bufferViews"][0].AddMember("byteStride", 4, alloc));
// TEXCOORD_1 reuses TEXCOORD_0's accessor, so the second set is otherwise well-formed.
BROKEN(texcoord1, "texcoord1.glb", {
  const int uv = Primitive0(d)["attributes"]["TEXCOORD_0"].GetInt();
  Primitive0(d)["attributes"].AddMember("TEXCOORD_1", uv, alloc);
});
// Mode 3 is LINE_STRIP in glTF.
BROKEN(line_strip, "line_strip.glb", Primitive0(d)["mode"].SetInt(3));
BROKEN(no_indices, "no_indices.glb", Primitive0(d).RemoveMember("indices"));
// A second, empty scene is appended.
BROKEN(two_scenes, "two_scenes.glb", {
  rapidjson::Value scene(rapidjson::kObjectType);
  d["scenes"].PushBack(scene, alloc);
});
// "shininess" is not a glTF material property.
BROKEN(unknown_material_key, "unknown_material_key.glb",
       d["materials"][0].AddMember("shininess", 3, alloc));
// glTF allows only OPAQUE, MASK or BLEND.
BROKEN(unknown_alpha_mode, "unknown_alpha_mode.glb",
       d["materials"][0].AddMember("alphaMode", "GLASS", alloc));
// Component type 5125 is unsigned int; min and max are removed so the float bounds don't become a
// second fault.
BROKEN(integer_positions, "integer_positions.glb", {
  const int a = Primitive0(d)["attributes"]["POSITION"].GetInt();
  d["accessors"][a]["componentType"].SetInt(5125);
  d["accessors"][a].RemoveMember("min");
  d["accessors"][a].RemoveMember("max");
});
// One sparse element, its indices read as unsigned shorts from the index buffer's view and its
// values from view 0.
BROKEN(sparse_accessor, "sparse_accessor.glb", {
  const int a = Primitive0(d)["attributes"]["POSITION"].GetInt();
  rapidjson::Value sparse(rapidjson::kObjectType), indices(rapidjson::kObjectType),
      values(rapidjson::kObjectType);
  indices.AddMember("bufferView", Primitive0(d)["indices"].GetInt(), alloc);
  indices.AddMember("componentType", 5123, alloc);
  values.AddMember("bufferView", 0, alloc);
  sparse.AddMember("count", 1, alloc);
  sparse.AddMember("indices", indices, alloc);
  sparse.AddMember("values", values, alloc);
  d["accessors"][a].AddMember("sparse", sparse, alloc);
});
// The base has no animations, so the whole array is added; its one channel asks for sampler 3 of a
// single sampler.
BROKEN(animation_sampler_out_of_range, "animation_sampler_out_of_range.glb", {
  rapidjson::Value animation(rapidjson::kObjectType), channels(rapidjson::kArrayType),
      channel(rapidjson::kObjectType), target(rapidjson::kObjectType),
      samplers(rapidjson::kArrayType), sampler(rapidjson::kObjectType);
  target.AddMember("node", 0, alloc);
  target.AddMember("path", "translation", alloc);
  channel.AddMember("sampler", 3, alloc);
  channel.AddMember("target", target, alloc);
  channels.PushBack(channel, alloc);
  sampler.AddMember("input", 0, alloc);
  sampler.AddMember("output", 0, alloc);
  samplers.PushBack(sampler, alloc);
  animation.AddMember("channels", channels, alloc);
  animation.AddMember("samplers", samplers, alloc);
  rapidjson::Value animations(rapidjson::kArrayType);
  animations.PushBack(animation, alloc);
  d.AddMember("animations", animations, alloc);
});
// Not damaged for the import, but against the glTF rules: a node with both a matrix and
// a translation (the parser keeps the matrix alone).
BROKEN(matrix_and_translation, "matrix_and_translation.glb", {
  rapidjson::Value matrix(rapidjson::kArrayType);
  const double m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1};
  for (double v : m) matrix.PushBack(v, alloc);
  rapidjson::Value t(rapidjson::kArrayType);
  t.PushBack(1.0, alloc).PushBack(0.0, alloc).PushBack(0.0, alloc);
  d["nodes"][0].AddMember("matrix", matrix, alloc);
  d["nodes"][0].AddMember("translation", t, alloc);
});

// Damaged .gltf files: their buffer names a file outside the model's folder.
#define BROKEN_GLTF(name, file, uri)                                              \
  void Build_##name(ModelBuilder& b) {                                           \
    BuildBase(b);                                                                \
    b.EditJson([](Json& d) { d["buffers"][0]["uri"].SetString(uri, d.GetAllocator()); }); \
  }                                                                              \
  OXTRELLE_BROKEN_FIXTURE("test_models/broken/paths/" file, Build_##name)

// An absolute path.
BROKEN_GLTF(absolute_path, "absolute_path.gltf", "/etc/hostname");
// A relative path that climbs out of the folder.
BROKEN_GLTF(leaves_folder, "leaves_folder.gltf", "../escape.bin");
// The percent-encoded dots decode to "..", so "sub/../../escape.bin" also ends above the folder.
BROKEN_GLTF(escaped_leaves_folder, "escaped_leaves_folder.gltf", "sub/%2e%2e/%2E%2E/escape.bin");

// An index past the vertex count: written with raw parts, since the mesh builder refuses it.
void BuildIndexPastVertices(ModelBuilder& b) {
  // The base is built first; its primitive's index accessor is then swapped for a new one.
  BuildBase(b);
  // Index 7, while the triangle has three vertices.
  const uint16_t indices[] = {0, 1, 7};
  const int view = b.AddBufferView(indices, sizeof(indices), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  const int accessor = b.AddAccessor(view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 3, TINYGLTF_TYPE_SCALAR);
  b.model().meshes[0].primitives[0].indices = accessor;
}
OXTRELLE_BROKEN_FIXTURE("test_models/broken/index_past_vertices.glb", BuildIndexPastVertices);

// A texture whose image or sampler index is out of range.
void BuildTexturedBase(ModelBuilder& b) {
  BuildBase(b);
  const int texture = b.AddTexture(Paint(2, 2, [](glm::vec2) { return glm::vec4(1); }), "t");
  // The texture is linked to the material's base colour, so the image and sampler edits below are
  // reached.
  b.model().materials[0].pbrMetallicRoughness.baseColorTexture.index = texture;
}
void BuildImageOutOfRange(ModelBuilder& b) {
  BuildTexturedBase(b);
  // Image index 4, with one image in the file.
  b.EditJson([](Json& d) { d["textures"][0]["source"].SetInt(4); });
}
void BuildSamplerOutOfRange(ModelBuilder& b) {
  BuildTexturedBase(b);
  // Sampler index 9.
  b.EditJson([](Json& d) { d["textures"][0]["sampler"].SetInt(9); });
}
void BuildImageViewPastBuffer(ModelBuilder& b) {
  BuildTexturedBase(b);
  b.EditJson([](Json& d) {
    const int view = d["images"][0]["bufferView"].GetInt();
    // 1 << 20 is 1048576 bytes, far past the end of the small buffer.
    d["bufferViews"][view]["byteLength"].SetInt(1 << 20);
  });
}
OXTRELLE_BROKEN_FIXTURE("test_models/broken/image_out_of_range.glb", BuildImageOutOfRange);
OXTRELLE_BROKEN_FIXTURE("test_models/broken/image_view_past_buffer.glb", BuildImageViewPastBuffer);
OXTRELLE_BROKEN_FIXTURE("test_models/broken/sampler_out_of_range.glb", BuildSamplerOutOfRange);

}  // namespace
