// The PBR metallic-roughness material of the 3D scene graph. Its defaults are the
// engine's own (rougher and less metallic than glTF's, double-sided, a high mask
// cut-off); a loaded material keeps them for every value its file leaves out.
#pragma once

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class Texture;

enum MaterialPreset : int {
  DefaultRed = 0,
  DefaultGreen = 1,
  DefaultBlue = 2,
  DefaultYellow = 3,
  DefaultBlack = 4,
  DefaultWhite = 5,
};

enum MaterialAlphaMode : int { AlphaModeMask = 0, AlphaModeBlend = 1, AlphaModeOpaque = 2 };

class Material {
 public:
  Material() = default;
  // A known preset sets name and base colour; any other number leaves the defaults.
  explicit Material(MaterialPreset preset);
  explicit Material(int preset) : Material(static_cast<MaterialPreset>(preset)) {}

  std::string name = "Uninitialized";
  glm::vec4 base_color_factor{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec3 emissive_factor{0.0f, 0.0f, 0.0f};
  float roughness_factor = 0.9f;
  float metallic_factor = 0.1f;
  float normal_scale = 1.0f;
  std::shared_ptr<Texture> base_color_texture;
  std::shared_ptr<Texture> normal_texture;
  std::shared_ptr<Texture> emissive_texture;  // a loaded one turns the object's glow on
  std::shared_ptr<Texture> occlusion_texture;
  std::shared_ptr<Texture> metallic_roughness_texture;
  // One colour per instance matrix of the node that draws the material; empty: the
  // material's own colour for every instance.
  std::vector<glm::vec4> instance_base_colors;
  std::vector<glm::vec3> instance_emission_colors;
  int alpha_mode = AlphaModeOpaque;
  float alpha_cutoff = 0.95f;
  bool unlit = false;
  bool double_sided = true;  // no back-face culling
  GLenum blend_src = GL_SRC_ALPHA;
  GLenum blend_dst = GL_ONE_MINUS_SRC_ALPHA;
};
