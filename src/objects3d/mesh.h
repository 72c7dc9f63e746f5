// A named list of primitives, as in glTF; each primitive also carries its index in the
// owning scene data's primitive list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "objects3d/primitive.h"

class Mesh {
 public:
  // Fatal for an index or a primitive the mesh already holds.
  void AddPrimitive(uint32_t index, const std::shared_ptr<Primitive>& primitive);
  void Draw(RenderContext& context, RenderContextDrawMode& mode, const float* camera_model,
            const std::vector<glm::mat4>& world_matrices, const std::shared_ptr<Camera>& camera,
            const std::vector<float>& morph_weights);

  std::string name;
  std::vector<uint32_t> primitiveIndexes;
  std::vector<std::shared_ptr<Primitive>> primitives;
  bool enabled = true;
};
