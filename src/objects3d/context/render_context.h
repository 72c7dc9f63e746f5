// Placeholder by the scene-data side, to be replaced by the renderer's render context.
// It carries only the members the scene data touches.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

class Camera;
class Material;
class Texture;
class TextureCube;
struct MorphTarget;

enum class RenderContextDrawMode : int {
  Normal = 0,
  ShadowAmbient = 1,
  ShadowDepthWrite = 2,
  ShadowLighting = 3,
  Glow = 4,
  Lighting = 5,
  MAX = 6,
};

class RenderContext {
 public:
  void SetUpContext(RenderContextDrawMode& mode, const float* camera_model,
                    const std::vector<glm::mat4>& world_matrices,
                    const std::shared_ptr<Material>& material,
                    const std::shared_ptr<Camera>& camera,
                    const std::vector<MorphTarget>& morph_targets,
                    const std::vector<float>& morph_weights);

  uint64_t _frame_counter = 0;
  bool _has_normals = false;
  bool _has_tangents = false;
  uint32_t _colors_stride = 0;
  std::shared_ptr<Texture> _brdf_lut;
  std::shared_ptr<TextureCube> _env_diffuse;
  std::shared_ptr<TextureCube> _env_specular;
  std::shared_ptr<TextureCube> _skybox_cube;
};
