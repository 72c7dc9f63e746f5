// Every shader variant a feature set can produce compiles and links on this driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "gl/render3d_gl_fixture.h"
#include "objects3d/context/render_context.h"
#include "objects3d/material.h"
#include "objects3d/objects3d.h"
#include "objects3d/primitive.h"
#include "util/camera/camera.h"
#include "util/gl_resources.h"
#include "util/light/light.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"
#include "util/texture/texturecube.h"

namespace {

// One row of the variant table. The fields after the lambda are positional: vertex colour
// components handed to SetVertexLayout (0, 3 or 4 here), instance matrices (above 1 makes the row
// instanced), normals, tangents and morph targets. For example, "morph 4 targets instanced" is no
// colours, 2 matrices, normals without tangents and 4 targets.
struct Case {
  std::string label;
  std::function<void(Material&)> material;
  uint32_t colors = 0;
  int matrices = 1;
  bool normals = true, tangents = false;
  int targets = 0;  // morph targets, each with positions, normals and tangents
};

// Empty on purpose: it inherits the render3d fixture, so the shader sources can be found under the
// linked data tree.
class VariantTableGL : public render3d::GLFixture {};

// Each case is built in six modes. The four unshadowed modes take 0, 1 and 3 lights; the two
// shadowed modes take 1 light only. That gives 14 programs per case, and 21 cases × 14 = 294, well
// above the 200 checked at the end.
TEST_F(VariantTableGL, EveryFeatureCombinationCompilesAndLinks) {
  // One default-constructed texture fills every map slot; the test compiles programs and draws
  // nothing with them.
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
         // The chained assignment points all five map slots at the same texture.
         m.base_color_texture = m.normal_texture = m.emissive_texture = m.occlusion_texture =
             m.metallic_roughness_texture = tex;
       }, 4, 1, true, true},
      {"vertex colour vec3", [](Material&) {}, 3},
      {"vertex colour vec4", [](Material&) {}, 4},
      {"instanced", [](Material&) {}, 0, 3},
      {"instanced with colours", [](Material& m) {
         // The instance colour arrays have 3 entries, one for each of the row's 3 matrices.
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
  // Every draw mode is tried for each case. ShadowLighting and ShadowDepthWrite count as the
  // shadowed passes below.
  const RenderContextDrawMode modes[] = {
      RenderContextDrawMode::Normal, RenderContextDrawMode::ShadowAmbient,
      RenderContextDrawMode::ShadowDepthWrite, RenderContextDrawMode::ShadowLighting,
      RenderContextDrawMode::Glow, RenderContextDrawMode::Lighting};

  // One context serves every case. SetVertexLayout and SetLights change its state before each
  // GetShaderFeatures, so the order of those calls matters.
  RenderContext context;
  int built = 0;
  for (const Case& c : cases) {
    auto material = std::make_shared<Material>();
    c.material(*material);
    // Each target gets three zeros in its positions, normals and tangents; the programs are only
    // compiled, never drawn with.
    std::vector<MorphTarget> targets(static_cast<size_t>(c.targets));
    for (auto& t : targets) t.positions = t.normals = t.tangents = {0, 0, 0};
    // There is one weight per target, and its count reaches GetShader as weights.size().
    const std::vector<float> weights(static_cast<size_t>(c.targets), 0.5f);
    // Identity matrices, and only their count matters to the features. More than one selects the
    // instanced path.
    const std::vector<glm::mat4> matrices(static_cast<size_t>(c.matrices), glm::mat4(1.0f));
    // The layout depends only on the case, so it is set once, outside the mode and light loops.
    context.SetVertexLayout(c.normals, c.tangents, c.colors);
    for (RenderContextDrawMode mode : modes) {
      for (size_t lights : {size_t{0}, size_t{1}, size_t{3}}) {
        const bool lighting = mode == RenderContextDrawMode::ShadowLighting ||
                              mode == RenderContextDrawMode::ShadowDepthWrite;
        // The shadowed passes are tried only with exactly one light, which is why those two modes
        // add 1 program per case, not 3.
        if (lighting && lights != 1) continue;  // one light per shadowed pass
        std::vector<std::shared_ptr<Light>> pass_lights;
        for (size_t i = 0; i < lights; ++i) pass_lights.push_back(std::make_shared<Light>());
        context.SetLights(pass_lights);
        // The last argument takes the debug view number in the loop below (0 to 7); here it is 8.
        const ShaderFeatureSet features = context.GetShaderFeatures(mode, matrices, material, targets, 8);
        // Names the case, mode and light count in any failure raised below.
        SCOPED_TRACE(c.label + " / " + GetRenderContextDrawModeString(mode) + " / " +
                     std::to_string(lights) + " lights");
        std::unique_ptr<ShaderProgram> program;
        // The first variant that throws stops the whole test. GetShader gets the light count and
        // the number of morph weights beside the feature set.
        ASSERT_NO_THROW(program = GetShader(mode, features, lights, weights.size(), material));
        // A program name above zero means GL created the program.
        ASSERT_GT(program->GetProgram(), 0);
        // Counts only the main table; the debug views below are not added.
        ++built;
      }
    }
  }
  // Debug views on one lit variant.
  for (int view = 0; view <= 7; ++view) {
    // Each view uses a default material, one light, one identity matrix and no morph targets.
    auto material = std::make_shared<Material>();
    context.SetLights({std::make_shared<Light>()});
    const ShaderFeatureSet features = context.GetShaderFeatures(
        RenderContextDrawMode::Normal, {glm::mat4(1.0f)}, material, {}, view);
    SCOPED_TRACE("debug view " + std::to_string(view));
    // The returned program is dropped; this checks only that building it does not throw.
    ASSERT_NO_THROW(GetShader(RenderContextDrawMode::Normal, features, 1, 0, material));
  }
  EXPECT_GT(built, 200);
}

// The units SetUpContext binds: every sampler a variant reads finds its own texture on
// its own unit, and the shadowed pass leaves unit 0 to the shadow map the draw bound.
TEST_F(VariantTableGL, EverySamplerReadsItsOwnTextureOnItsOwnUnit) {
  Objects3D holder;  // the shared environment maps and lookup table
  RenderContext context;
  // The environment has to be set before SetUpContext so that the lookup table and both cube maps
  // have textures; they are read back through context.Environment() below.
  context.SetEnvironment(Objects3D::SharedEnvironment());
  context.SetVertexLayout(true, false, 0);
  // Each call makes a distinct 4×4, four-component texture of 64 bytes, all 128. The ids differ,
  // so a sampler on the wrong unit shows up as a wrong id.
  auto texture = [](const char* name) {
    const std::vector<unsigned char> pixels(4 * 4 * 4, 128);
    return std::make_shared<Texture>(name, pixels, 4, 4, 4, false, false, GL_LINEAR, GL_LINEAR);
  };
  auto lit = std::make_shared<Material>();
  lit->base_color_texture = texture("base");
  lit->normal_texture = texture("normal");
  lit->emissive_texture = texture("emissive");
  lit->occlusion_texture = texture("occlusion");
  lit->metallic_roughness_texture = texture("metallic-roughness");
  // The unlit copy keeps all five maps, yet its case below expects only the base colour sampler.
  auto unlit = std::make_shared<Material>();
  *unlit = *lit;
  unlit->unlit = true;

  auto light = std::make_shared<Light>();
  // A small shadow size is enough, because only the cube map's id is compared.
  light->shadowSize = 16;
  light->CreateShadowTextures();
  const auto camera = std::make_shared<Camera>();

  // Gives a uniform's name, the binding to query on its unit, and the texture id expected there.
  struct Sampler {
    const char* name;
    GLenum target;
    GLuint id;
  };
  const Sampler base{"u_BaseColorSampler", GL_TEXTURE_2D, lit->base_color_texture->id};
  const Sampler emissive{"u_EmissiveSampler", GL_TEXTURE_2D, lit->emissive_texture->id};
  const Sampler occlusion{"u_OcclusionSampler", GL_TEXTURE_2D, lit->occlusion_texture->id};
  const Sampler normal{"u_NormalSampler", GL_TEXTURE_2D, lit->normal_texture->id};
  const Sampler roughness{"u_MetallicRoughnessSampler", GL_TEXTURE_2D,
                          lit->metallic_roughness_texture->id};
  const Sampler brdf{"u_brdfLUT", GL_TEXTURE_2D, context.Environment().brdf_lut->id};
  const Sampler specular{"u_SpecularEnvSampler", GL_TEXTURE_CUBE_MAP, context.Environment().env_specular->id};
  const Sampler diffuse{"u_DiffuseEnvSampler", GL_TEXTURE_CUBE_MAP, context.Environment().env_diffuse->id};
  const Sampler shadow{"ShadowMap", GL_TEXTURE_CUBE_MAP, Light::ShadowCubeMap()};
  // In the shadowed case the shadow sampler comes first, so units.front() is its unit.
  struct UnitCase {
    const char* label;
    RenderContextDrawMode mode;
    std::shared_ptr<Material> material;
    bool shadowed;
    std::vector<Sampler> samplers;
  };
  const std::vector<UnitCase> cases = {
      {"normal", RenderContextDrawMode::Normal, lit, false,
       {emissive, base, brdf, specular, diffuse, roughness, occlusion, normal}},
      {"shadowed lighting", RenderContextDrawMode::ShadowLighting, lit, true,
       {shadow, base, brdf, specular, diffuse, roughness, occlusion, normal}},
      {"glow", RenderContextDrawMode::Glow, lit, false, {emissive}},
      {"unlit", RenderContextDrawMode::Normal, unlit, false, {base}},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing the lights first keeps the light from one case out of the next; Glow runs with no
    // lights.
    context.SetLights({});
    if (c.mode != RenderContextDrawMode::Glow) context.SetLights({light});
    // Tells the context whether unit 0 already holds the shadow map.
    context.SetShadowMapBound(c.shadowed);
    if (c.shadowed) {  // as the shadowed pass binds it before drawing
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, Light::ShadowCubeMap());
    }
    RenderContextDrawMode mode = c.mode;
    const glm::mat4 identity(1.0f);
    // Picks the variant, makes it current and binds the material's and environment's textures to
    // their units.
    context.SetUpContext(mode, glm::value_ptr(identity), {identity}, c.material, camera, {}, {});
    const GLuint program = static_cast<GLuint>(context.CurrentProgram()->GetProgram());
    std::vector<GLint> units;
    for (const Sampler& sampler : c.samplers) {
      SCOPED_TRACE(sampler.name);
      const GLint location = glGetUniformLocation(program, sampler.name);
      // A uniform the linked program does not use reports location -1.
      ASSERT_GE(location, 0) << "the variant does not read it";
      GLint unit = -1;
      // A sampler uniform's value is the index of its texture unit.
      glGetUniformiv(program, location, &unit);
      ASSERT_GE(unit, 0);
      // Makes that unit active, so the binding query below reads that unit.
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      GLint bound = 0;
      glGetIntegerv(sampler.target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP,
                    &bound);
      EXPECT_EQ(static_cast<GLuint>(bound), sampler.id) << "unit " << unit;
      // Each sampler in a variant must have a unit of its own.
      EXPECT_EQ(std::count(units.begin(), units.end(), unit), 0) << "unit " << unit << " twice";
      units.push_back(unit);
    }
    if (c.shadowed) {
      // The shadow map was bound to unit 0 before SetUpContext, so the shadow sampler has to stay
      // on unit 0.
      EXPECT_EQ(units.front(), 0);
    }
  }
  // Unbinds the cube map and the program, so later tests start from a clean state.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glUseProgram(0);
}

// A variant is compiled once for the whole process: objects that draw with the same
// features share its program whatever their materials are called, other features get
// another one. Released before the context goes, the cache lets go while the contexts
// keep what they draw with, and the next context builds afresh.
TEST_F(VariantTableGL, EachVariantIsBuiltOncePerProcess) {
  // Starts from an empty cache, so the counts below hold whatever ran before.
  ReleaseSharedGLResources();  // what earlier tests left in the cache
  ASSERT_EQ(SharedVariantProgramCount(), 0u);
  Objects3D holder;  // the environment maps and lookup table of the lit variants
  RenderContext first, second;
  for (RenderContext* context : {&first, &second}) context->SetEnvironment(Objects3D::SharedEnvironment());
  const auto camera = std::make_shared<Camera>();
  auto plain = std::make_shared<Material>();
  // A different preset but the same features, so it should share the plain material's program.
  auto plain_too = std::make_shared<Material>(MaterialPreset::DefaultBlue);
  auto unlit = std::make_shared<Material>();
  unlit->unlit = true;
  const glm::mat4 identity(1.0f);
  // Builds or looks up the lit Normal-mode variant with normals only, and returns the program now
  // current on that context.
  auto program_of = [&](RenderContext& context, const std::shared_ptr<Material>& material) {
    context.SetVertexLayout(true, false, 0);
    RenderContextDrawMode mode = RenderContextDrawMode::Normal;
    context.SetUpContext(mode, glm::value_ptr(identity), {identity}, material, camera, {}, {});
    return context.CurrentProgram();
  };

  const ShaderProgram* lit = program_of(first, plain);
  ASSERT_NE(lit, nullptr);
  // The same pointer from another context shows that the program comes from the process-wide
  // cache, not from each context.
  EXPECT_EQ(program_of(second, plain_too), lit);
  EXPECT_EQ(SharedVariantProgramCount(), 1u);
  // Unlit changes the features, so it gets a second GL program.
  const ShaderProgram* flat = program_of(second, unlit);
  EXPECT_NE(flat, lit);
  EXPECT_NE(flat->GetProgram(), lit->GetProgram());
  EXPECT_EQ(program_of(first, unlit), flat);
  EXPECT_EQ(SharedVariantProgramCount(), 2u);
  // The first context keeps both programs it has drawn with, the lit one and the unlit one.
  EXPECT_EQ(first.ProgramCount(), 2u);

  ReleaseSharedGLResources();
  EXPECT_EQ(SharedVariantProgramCount(), 0u);
  // The first context still holds the lit program, so the GL name remains valid after the cache
  // lets go.
  EXPECT_EQ(glIsProgram(static_cast<GLuint>(lit->GetProgram())), GL_TRUE);
  // The first context's own copy is reused without going back to the cache.
  EXPECT_EQ(program_of(first, plain), lit);
  RenderContext third;
  third.SetEnvironment(Objects3D::SharedEnvironment());
  // The third context held nothing before the release, so it gets a freshly built program.
  EXPECT_NE(program_of(third, plain), lit);
  EXPECT_EQ(SharedVariantProgramCount(), 1u);
  glUseProgram(0);
}

}  // namespace
