// The draw calls of primitives and meshes: instance data, the render context's set-up,
// the buffer upload and the GL draw.
#include <algorithm>
#include <cstring>

#include <glm/geometric.hpp>

#include "objects3d/context/render_context.h"
#include "objects3d/material.h"
#include "objects3d/mesh.h"
#include "objects3d/primitive.h"
#include "util/light/light.h"
#include "util/log.h"

namespace {
// Compares bytes; equal sizes with both lists empty count as the same.
bool SameMatrices(const std::vector<glm::mat4>& a, const std::vector<glm::mat4>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(glm::mat4)) == 0);
}
// Tells the light's shadow map where this draw can write: the bounding sphere carried by
// every placement.
void NoteShadowCasters(const Light& light, const glm::vec4& bounds,
                       const std::vector<glm::mat4>& world_matrices) {
  // A negative radius makes a single call with identity, zero centre and radius -1, then stops,
  // however many placements there are; an empty matrix list reports nothing at all.
  for (const glm::mat4& m : world_matrices) {
    if (bounds.w < 0.0f) {
      light.NoteShadowCaster(glm::mat4(1.0f), glm::vec3(0.0f), -1.0f);
      return;
    }
    light.NoteShadowCaster(m, glm::vec3(bounds), bounds.w);
  }
}

}  // namespace

// Returns early for shadow depth writes of unlit or blended materials and for shadow lighting of
// unlit ones. Instance data are re-sent when the frame counter changed or the matrices differ from
// those sent last. Morph buffer, set-up and draw must follow UpdateBuffers in this order.
void Primitive::Draw(RenderContext& context, RenderContextDrawMode& draw_mode,
                     const float* camera_model, const std::vector<glm::mat4>& world_matrices,
                     const std::shared_ptr<Camera>& camera, const std::vector<float>& morph_weights) {
  if (!material) OX_EXIT("Primitive::Draw called without material being set first");
  if (draw_mode == RenderContextDrawMode::ShadowDepthWrite &&
      (material->unlit || material->alpha_mode == AlphaModeBlend))
    return;
  if (draw_mode == RenderContextDrawMode::ShadowLighting && material->unlit) return;

  if (normalComponents != 0 && normalComponents != 3)
    OX_EXITF("Unexpected normals stride of {}", normalComponents);
  if (tangentComponents != 0 && tangentComponents != 3)
    OX_EXITF("Unexpected tangets stride of {}", tangentComponents);
  if (context.FrameCounter() != instanceStamp || !SameMatrices(world_matrices, instanceMatrices)) {
    const size_t n = world_matrices.size();
    // With no matrices nothing is sent, yet the empty list and the stamp are still recorded and
    // instanceCount keeps its old value.
    if (n >= 1) {
      instanceCount = static_cast<int32_t>(n);
      attributes.SetInstanceMatrices(static_cast<uint32_t>(n * 16),
                                     reinterpret_cast<const float*>(world_matrices.data()));
      // Per-instance colours need exactly one entry per matrix and go with divisor 1: four floats
      // each for base colour, three for emission.
      if (!material->instance_base_colors.empty()) {
        if (material->instance_base_colors.size() != n)
          OX_EXITF("Material {}: Instance base colors size {} differs from matrices size {}",
                   material->name, material->instance_base_colors.size(), n);
        attributes.SetAttribute(VertexAttribInstancedBaseColor, 4, static_cast<uint32_t>(n * 4),
                                reinterpret_cast<const float*>(material->instance_base_colors.data()), 1);
      }
      if (!material->instance_emission_colors.empty()) {
        if (material->instance_emission_colors.size() != n)
          OX_EXITF("Instance emission colors size {} differs from matrices size {}",
                   material->instance_emission_colors.size(), n);
        attributes.SetAttribute(VertexAttribInstancedEmissionColor, 3, static_cast<uint32_t>(n * 3),
                                reinterpret_cast<const float*>(material->instance_emission_colors.data()), 1);
      }
    }
    instanceMatrices = world_matrices;
    instanceStamp = context.FrameCounter();
  }
  context.SetVertexLayout(normalComponents != 0, tangentComponents != 0, colorComponents);

  // Uploaded before the set-up, so that the morph-target buffer exists when it is bound.
  if (!UpdateBuffers()) OX_EXIT("Failed to update buffer objects!");
  // Casters are noted only when the context holds exactly one light.
  if (draw_mode == RenderContextDrawMode::ShadowDepthWrite && context.Lights().size() == 1) {
    NoteShadowCasters(*context.Lights()[0], uploadedBounds, world_matrices);
  }
  // Without morph targets, both the texture and the vertex count passed are 0.
  context.SetMorphBuffer(morphTargets.empty() ? 0 : morphBuffer.texture,
                         morphTargets.empty() ? 0 : VertexCount());
  context.SetUpContext(draw_mode, camera_model, world_matrices, material, camera, morphTargets,
                       morph_weights);
  attributes.Draw(mode);
  // Depth writes are switched back on for whatever is drawn next, whatever the set-up chose.
  glDepthMask(GL_TRUE);
}

// The size check comes before the enabled test, so a mismatch exits even for a disabled mesh.
// Every primitive draws with the same matrices and morph weights.
void Mesh::Draw(RenderContext& context, RenderContextDrawMode& draw_mode, const float* camera_model,
                const std::vector<glm::mat4>& world_matrices, const std::shared_ptr<Camera>& camera,
                const std::vector<float>& morph_weights) {
  if (primitiveIndexes.size() != primitives.size())
    OX_EXIT("Primitive indexes size doesn't match primitives size");
  if (!enabled) return;
  for (const auto& primitive : primitives) {
    primitive->Draw(context, draw_mode, camera_model, world_matrices, camera, morph_weights);
  }
}
