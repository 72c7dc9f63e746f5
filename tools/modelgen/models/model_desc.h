// A model as the generators describe it before it is written as glTF: materials (with
// an optional generated base-colour picture) and a node tree whose nodes carry meshes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "shape_builder.h"

namespace models {

struct Picture {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;  // top row first
};

struct MaterialDesc {
  std::string name;
  glm::vec4 base_color{1.0f};
  float metallic = 0.0f;
  float roughness = 0.6f;
  glm::vec3 emissive{0.0f};
  Picture base_picture;  // none when empty
  bool blend = false;
};

struct Primitive {
  int material = 0;
  shapes::Mesh mesh;
};

struct NodeDesc {
  std::string name;
  int parent = -1;
  glm::vec3 translation{0.0f};
  glm::vec3 rotation_axis{0.0f, 1.0f, 0.0f};
  float rotation_angle = 0.0f;  // radians
  glm::vec3 scale{1.0f};
  std::vector<Primitive> primitives;
};

struct ModelDesc {
  std::vector<MaterialDesc> materials;
  std::vector<NodeDesc> nodes;

  int Material(const MaterialDesc& m) {
    materials.push_back(m);
    return int(materials.size() - 1);
  }
  int Node(const std::string& name, int parent = -1, glm::vec3 translation = glm::vec3(0.0f)) {
    NodeDesc n;
    n.name = name;
    n.parent = parent;
    n.translation = translation;
    nodes.push_back(std::move(n));
    return int(nodes.size() - 1);
  }
  // Adds geometry of one material to a node, merging with what it already has of it.
  void Add(int node, int material, const shapes::Mesh& mesh,
           const glm::mat4& m = glm::mat4(1.0f)) {
    for (Primitive& p : nodes[size_t(node)].primitives) {
      if (p.material == material) {
        p.mesh.Append(mesh, m);
        return;
      }
    }
    Primitive p;
    p.material = material;
    p.mesh.Append(mesh, m);
    nodes[size_t(node)].primitives.push_back(std::move(p));
  }
};

// The production-8 models.
ModelDesc RocketVU3();
ModelDesc LaunchComplex();
ModelDesc EarthGlobe();
ModelDesc RelayStation();

}  // namespace models
