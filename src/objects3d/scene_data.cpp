/*
 * Creates and queries the scene records. Nodes are appended with an index equal to their position
 * in the list, and meshes and the default material are appended on demand. The master node may
 * only be the first node. ComposeWorldMatrices expands a node's local matrices under its parent's
 * world matrices into instance world matrices.
 */
#include "objects3d/scene_data.h"

#include <stdexcept>

#include "util/camera/camera.h"
#include "util/light/light.h"

SceneNode::SceneNode(std::string node_name, uint32_t node_index)
    : name(std::move(node_name)), index(node_index) {}

SceneNode::SceneNode(std::string node_name, uint32_t node_index, int32_t node_parent)
    : name(std::move(node_name)), index(node_index), parent(node_parent) {}

// Extra instance matrices at positions 1 and up keep their values.
void SceneNode::SetMatrix(const glm::mat4& matrix) {
  if (matrices.empty()) {
    matrices.push_back(matrix);
  } else {
    matrices[0] = matrix;
  }
}

// Members go in reverse order of declaration: animations, nodes, meshes, primitives,
// materials, lights, cameras.
SceneData::~SceneData() = default;

std::shared_ptr<SceneNode>& SceneData::AddNode(const std::string& name) {
  nodes.push_back(std::make_shared<SceneNode>(name, static_cast<uint32_t>(nodes.size())));
  return nodes.back();
}

std::shared_ptr<SceneNode>& SceneData::AddNode(const std::string& name, int32_t parent) {
  nodes.push_back(
      std::make_shared<SceneNode>(name, static_cast<uint32_t>(nodes.size()), parent));
  return nodes.back();
}

std::unique_ptr<Mesh>& SceneData::AddMesh() {
  meshes.push_back(std::make_unique<Mesh>());
  return meshes.back();
}

// An unset or out-of-range index appends a new white material at the end and stores its position;
// an index within range is returned as it is.
std::pair<int32_t, std::shared_ptr<Material>> SceneData::GetDefaultMaterial() {
  if (default_material_index < 0 ||
      static_cast<size_t>(default_material_index) >= materials.size()) {
    default_material_index = static_cast<int32_t>(materials.size());
    materials.push_back(std::make_shared<Material>(DefaultWhite));
  }
  return {default_material_index, materials[static_cast<size_t>(default_material_index)]};
}

void SceneData::add_master_node() {
  if (!nodes.empty()) throw std::runtime_error("Tried to add master node to non-empty nodes list");
  nodes.push_back(std::make_shared<SceneNode>(kMasterNodeName, 0u, -1));
}

void SceneData::EnsureMasterNode() {
  if (nodes.empty()) add_master_node();
}

// Two parent and three local matrices give six: P0·L0, P0·L1, P0·L2, P1·L0 and so on. A root keeps
// only L[0] even when it has more.
std::vector<glm::mat4> ComposeWorldMatrices(const std::vector<glm::mat4>& parent,
                                            const std::vector<glm::mat4>& local) {
  std::vector<glm::mat4> world;
  if (local.empty()) return world;
  if (parent.empty()) {
    world.push_back(local[0]);
    return world;
  }
  world.reserve(parent.size() * local.size());
  for (const glm::mat4& p : parent) {
    for (const glm::mat4& l : local) world.push_back(p * l);
  }
  return world;
}
