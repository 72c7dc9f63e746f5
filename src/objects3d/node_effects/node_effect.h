// Something drawn with a scene node's world matrices besides the node's meshes (exhaust,
// fumes, smoke): the interface the draw passes call for every node effect.
#pragma once

#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "objects3d/context/render_context.h"

class Camera;

namespace NodeEffects {

class NodeEffect {
 public:
  NodeEffect() = default;
  NodeEffect(const NodeEffect&) = delete;
  NodeEffect& operator=(const NodeEffect&) = delete;
  virtual ~NodeEffect() = default;

  // view: the camera model matrix of the pass; world_matrices: the node's list.
  virtual void Draw(RenderContext& context, const RenderContextDrawMode& mode,
                    const glm::mat4& view, const std::vector<glm::mat4>& world_matrices,
                    const std::shared_ptr<Camera>& camera) = 0;
  // True: drawn after the opaque content of each pass instead of during the traversal.
  virtual bool IsDeferred() = 0;
};

}  // namespace NodeEffects
