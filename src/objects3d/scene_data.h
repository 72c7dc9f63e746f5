// The plain records of a 3D scene in memory: scene nodes, animation channels and the
// scene data that every Objects3D embeds. Records refer to one another by index into
// the lists of the same SceneData.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "objects3d/material.h"
#include "objects3d/mesh.h"
#include "objects3d/primitive.h"

class Camera;
class Light;
namespace NodeEffects {
class NodeEffect;
}

class SceneNode {
 public:
  SceneNode(std::string node_name, uint32_t node_index);
  SceneNode(std::string node_name, uint32_t node_index, int32_t node_parent);

  // Replaces the first local matrix (appends it to an empty list); further instance
  // matrices stay.
  void SetMatrix(const glm::mat4& matrix);

  // Off: the node's own meshes, child objects and node effects are left out.
  bool visible = true;
  // Off: the node and everything below it are left out of drawing and upload.
  bool enabled = true;
  std::vector<glm::mat4> world_matrices;  // as last computed by the draw passes
  int64_t world_matrix_stamp = -1;        // render-context frame counter of that computation
  std::string name;
  uint32_t index;
  std::vector<uint32_t> children;
  std::vector<uint32_t> meshes;
  std::vector<float> morph_weights;
  int32_t parent = -1;
  // Local transforms; several make the node's content instanced, one instance each.
  std::vector<glm::mat4> matrices{glm::mat4(1.0f)};
  std::vector<std::shared_ptr<NodeEffects::NodeEffect>> node_effects;
  std::vector<int32_t> child_objects;  // indices into the owning Objects3D's child objects
};

enum AnimationPath : int32_t {
  AnimationPathTranslation = 0,
  AnimationPathRotation = 1,
  AnimationPathScale = 2,
  AnimationPathWeights = 3,
};

// One glTF animation channel with its sampler's key times and values.
struct AnimationChannel {
  std::vector<float> times;
  std::vector<float> values;  // `components` consecutive floats per key
  int32_t node = -1;          // -1 when the channel names no node
  int32_t components = 0;
  int32_t path = AnimationPathTranslation;
};

// The one instancing rule of the scene graph, shared by drawing and bounding boxes: the
// world matrices of a node with local matrices L under parent world matrices P are every
// product P[p] x L[l], parent-major; without parent matrices only L[0] (the root).
std::vector<glm::mat4> ComposeWorldMatrices(const std::vector<glm::mat4>& parent,
                                            const std::vector<glm::mat4>& local);

using AnimationChannelList = std::vector<std::unique_ptr<AnimationChannel>>;

inline constexpr const char* kMasterNodeName = "Master node";

class SceneData {
 public:
  SceneData() = default;
  ~SceneData();
  SceneData(const SceneData&) = delete;
  SceneData& operator=(const SceneData&) = delete;

  // A new node whose index is the current node count; the parent's child list is left
  // to the caller.
  std::shared_ptr<SceneNode>& AddNode(const std::string& name);
  std::shared_ptr<SceneNode>& AddNode(const std::string& name, int32_t parent);
  std::unique_ptr<Mesh>& AddMesh();
  // The object's white default material, appended on first use.
  std::pair<int32_t, std::shared_ptr<Material>> GetDefaultMaterial();
  // Appends node 0, "Master node"; throws std::runtime_error on a non-empty list.
  void add_master_node();
  // Adds the master node when the list is empty.
  void EnsureMasterNode();

  std::vector<std::shared_ptr<Camera>> cameras;
  std::vector<std::shared_ptr<Light>> lights;
  std::vector<std::shared_ptr<Material>> materials;
  std::vector<std::shared_ptr<Primitive>> primitives;
  std::vector<std::unique_ptr<Mesh>> meshes;
  std::vector<std::shared_ptr<SceneNode>> nodes;
  std::vector<std::unique_ptr<AnimationChannelList>> animations;
  int32_t default_material_index = -1;
};
