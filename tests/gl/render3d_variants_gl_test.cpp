// Every shader variant a feature set can produce compiles and links on this driver.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "gl/render3d_gl_fixture.h"
#include "objects3d/context/render_context.h"
#include "objects3d/material.h"
#include "objects3d/primitive.h"
#include "util/light/light.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"

namespace {

struct Case {
  std::string label;
  std::function<void(Material&)> material;
  uint32_t colors = 0;
  int matrices = 1;
  bool normals = true, tangents = false;
  int targets = 0;  // morph targets, each with positions, normals and tangents
};

class VariantTableGL : public render3d::GLFixture {};

TEST_F(VariantTableGL, EveryFeatureCombinationCompilesAndLinks) {
  auto tex = std::make_shared<Texture>();
  const std::vector<Case> cases = {
      {"plain", [](Material&) {}},
      {"no normals", [](Material&) {}, 0, 1, false},
      {"base colour map", [&](Material& m) { m.base_color_texture = tex; }},
      {"normal map", [&](Material& m) { m.normal_texture = tex; }},
      {"normal map with tangents", [&](Material& m) { m.normal_texture = tex; }, 0, 1, true, true},
      {"emissive map", [&](Material& m) { m.emissive_texture = tex; }},
      {"occlusion map", [&](Material& m) { m.occlusion_texture = tex; }},
      {"metallic-roughness map", [&](Material& m) { m.metallic_roughness_texture = tex; }},
      {"all maps", [&](Material& m) {
         m.base_color_texture = m.normal_texture = m.emissive_texture = m.occlusion_texture =
             m.metallic_roughness_texture = tex;
       }, 4, 1, true, true},
      {"vertex colour vec3", [](Material&) {}, 3},
      {"vertex colour vec4", [](Material&) {}, 4},
      {"instanced", [](Material&) {}, 0, 3},
      {"instanced with colours", [](Material& m) {
         m.instance_base_colors.assign(3, glm::vec4(1));
         m.instance_emission_colors.assign(3, glm::vec3(1));
       }, 0, 3},
      {"instanced base colours only", [](Material& m) { m.instance_base_colors.assign(3, glm::vec4(1)); }, 0, 3},
      {"morph 1 target", [](Material&) {}, 0, 1, true, true, 1},
      {"morph 4 targets", [](Material&) {}, 0, 1, true, true, 4},
      {"morph 4 targets instanced", [](Material&) {}, 0, 2, true, false, 4},
      {"unlit", [](Material& m) { m.unlit = true; }},
      {"unlit textured", [&](Material& m) { m.unlit = true; m.base_color_texture = tex; m.emissive_texture = tex; }},
      {"mask", [](Material& m) { m.alpha_mode = AlphaModeMask; }},
      {"blend", [](Material& m) { m.alpha_mode = AlphaModeBlend; }},
  };
  const RenderContextDrawMode modes[] = {
      RenderContextDrawMode::Normal, RenderContextDrawMode::ShadowAmbient,
      RenderContextDrawMode::ShadowDepthWrite, RenderContextDrawMode::ShadowLighting,
      RenderContextDrawMode::Glow, RenderContextDrawMode::Lighting};

  RenderContext context;
  int built = 0;
  for (const Case& c : cases) {
    auto material = std::make_shared<Material>();
    c.material(*material);
    std::vector<MorphTarget> targets(static_cast<size_t>(c.targets));
    for (auto& t : targets) t.positions = t.normals = t.tangents = {0, 0, 0};
    const std::vector<float> weights(static_cast<size_t>(c.targets), 0.5f);
    const std::vector<glm::mat4> matrices(static_cast<size_t>(c.matrices), glm::mat4(1.0f));
    context._colors_stride = c.colors;
    context._has_normals = c.normals;
    context._has_tangents = c.tangents;
    for (RenderContextDrawMode mode : modes) {
      for (size_t lights : {size_t{0}, size_t{1}, size_t{3}}) {
        const bool lighting = mode == RenderContextDrawMode::ShadowLighting ||
                              mode == RenderContextDrawMode::ShadowDepthWrite;
        if (lighting && lights != 1) continue;  // one light per shadowed pass
        context._lights.clear();
        for (size_t i = 0; i < lights; ++i) context._lights.push_back(std::make_shared<Light>());
        const ShaderFeatureSet features = context.GetShaderFeatures(mode, matrices, material, targets, 8);
        SCOPED_TRACE(c.label + " / " + GetRenderContextDrawModeString(mode) + " / " +
                     std::to_string(lights) + " lights");
        std::unique_ptr<ShaderProgram> program;
        ASSERT_NO_THROW(program = GetShader(mode, features, lights, weights.size(), material));
        ASSERT_GT(program->GetProgram(), 0);
        ++built;
      }
    }
  }
  // Debug views on one lit variant.
  for (int view = 0; view <= 7; ++view) {
    auto material = std::make_shared<Material>();
    context._lights.assign(1, std::make_shared<Light>());
    const ShaderFeatureSet features = context.GetShaderFeatures(
        RenderContextDrawMode::Normal, {glm::mat4(1.0f)}, material, {}, view);
    SCOPED_TRACE("debug view " + std::to_string(view));
    ASSERT_NO_THROW(GetShader(RenderContextDrawMode::Normal, features, 1, 0, material));
  }
  EXPECT_GT(built, 200);
}

}  // namespace
