// Assembles a glTF 2.0 model for the generator: materials (PBR metallic-roughness, with
// embedded PNG textures), meshes of primitives with morph targets, a node hierarchy with
// TRS or matrix transforms, animations, and the writing of .glb or .gltf (+ .bin) bytes.
// Everything is deterministic: the same calls give the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <rapidjson/document.h>
#include <tiny_gltf.h>

#include "toolkit/geometry.h"

namespace modelgen {

// An RGBA8 picture, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 255) {}
  void Set(int x, int y, glm::vec4 color);  // colour components 0..1
  glm::vec4 Get(int x, int y) const;
};

struct MaterialSpec {
  std::string name;  // empty: the material is written without a name
  glm::vec4 base_color{1.0f};
  float metallic = 0.0f;
  float roughness = 0.6f;
  glm::vec3 emissive{0.0f};
  int base_color_texture = -1;  // texture indices from AddTexture
  int metallic_roughness_texture = -1;
  int normal_texture = -1;
  int emissive_texture = -1;
  int occlusion_texture = -1;
  std::string alpha_mode;  // "" leaves it out (opaque); "OPAQUE", "MASK", "BLEND"
  std::optional<float> alpha_cutoff;
  std::optional<bool> double_sided;
};

struct MorphTargetSpec {
  std::vector<glm::vec3> position_deltas;  // empty: not displaced
  std::vector<glm::vec3> normal_deltas;
};

struct PrimitiveSpec {
  MeshData mesh;
  int material = -1;  // -1: no material
  bool normals = true;
  bool uvs = true;
  bool tangents = true;  // computed when the mesh has none
  bool colors = false;   // writes COLOR_0 from mesh.colors
  int mode = TINYGLTF_MODE_TRIANGLES;
  std::vector<MorphTargetSpec> targets;
};

// Every member has its default spelled out, so that a designated initialiser may name
// only what it sets ({.name = "Probe"}) without leaving members "missing".
struct NodeSpec {
  std::string name{};  // empty: unnamed
  int mesh = -1;
  int parent = -1;  // node index; -1: a root of the scene
  // Either a matrix or translation/rotation/scale.
  std::optional<glm::mat4> matrix{};
  std::optional<glm::vec3> translation{};
  std::optional<glm::quat> rotation{};
  std::optional<glm::vec3> scale{};
  std::vector<float> weights{};
};

class ModelBuilder {
 public:
  ModelBuilder();

  int AddTexture(const Image& image, const std::string& name);
  int AddMaterial(const MaterialSpec& wanted);
  int AddMesh(const std::string& name, const std::vector<PrimitiveSpec>& primitives);
  // A one-primitive mesh.
  int AddMesh(const std::string& name, const MeshData& mesh, int material);
  int AddNode(const NodeSpec& wanted);
  // A node with a mesh at a translation, under `parent`.
  int AddMeshNode(const std::string& name, int mesh, int parent = -1,
                  glm::vec3 translation = glm::vec3(0.0f));
  // One animation with one channel per entry: target node, path ("translation",
  // "rotation", "scale"), key times and values (3 or 4 floats per key).
  struct ChannelSpec {
    int node = -1;
    std::string path;
    std::vector<float> times;
    std::vector<float> values;
  };
  int AddAnimation(const std::string& name, const std::vector<ChannelSpec>& channels);

  // Raw parts, for fixtures that need a construct the calls above do not make.
  tinygltf::Model& model() { return _model; }
  // Appends bytes to the buffer (4-byte aligned) as a new buffer view; its index.
  int AddBufferView(const void* data, size_t size, int target, int stride = 0);
  int AddAccessor(int view, int component_type, int count, int type,
                  const std::vector<double>& min = {}, const std::vector<double>& max = {});

  // Edits of the written JSON, applied in order (fixtures use them to damage a file).
  void EditJson(std::function<void(rapidjson::Document&)> edit) { _edits.push_back(std::move(edit)); }

  // The finished file: ".glb" bytes, or for ".gltf" the JSON text and a "<stem>.bin"
  // beside it. Returns file name (relative to the model's folder) -> bytes.
  std::map<std::string, std::vector<uint8_t>> Write(const std::string& file_name) const;

  // Vertices and texture bytes written so far (for reports).
  size_t VertexCount() const { return _vertices; }

 private:
  int AddFloatAccessor(const std::vector<float>& values, int components, bool with_bounds,
                       int target = TINYGLTF_TARGET_ARRAY_BUFFER);
  void AddRoots();

  tinygltf::Model _model;
  size_t _vertices = 0;
  std::vector<int> _single_sided;  // materials written with "doubleSided": false
  std::vector<std::function<void(rapidjson::Document&)>> _edits;
};

// PNG bytes of an image (deterministic).
std::vector<uint8_t> EncodePng(const Image& image);

}  // namespace modelgen
