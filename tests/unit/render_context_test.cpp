// The pure side of the PBR renderer: feature sets, variant keys, variant text assembly,
// texture units and mip counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "objects3d/context/render_context.h"
#include "objects3d/material.h"
#include "objects3d/primitive.h"
#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/light/light.h"
#include "util/shaderprogram/shaderconstructor.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"

namespace {

using Mode = RenderContextDrawMode;
// The instance-matrix lists handed to GetShaderFeatures: a single matrix keeps instancing off even
// when the material carries instance colours, while three matrices with three colours each switch
// on DRAW_INSTANCED and both instanced-colour features.
const std::vector<glm::mat4> kOne{glm::mat4(1.0f)};
const std::vector<glm::mat4> kThree(3, glm::mat4(1.0f));

// A working folder whose data tree holds the shader pieces, which a render context reads
// once through the data-file service.
struct PiecesFolder {
  // Built before the constructor body runs, so the relative "data/objects3d" paths below are
  // created inside the entered temporary folder; members are destroyed after the destructor body,
  // so the folder still exists while the service is reset.
  testsupport::TempDir dir{true};
  PiecesFolder() {
    // Resetting first drops any mode or entries an earlier test left in the data-file service
    // before loose mode is chosen.
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    std::filesystem::create_directories("data/objects3d");
    // A symlink to the source tree's shader pieces lets the context read the real pieces through
    // the relative data path without copying them.
    std::filesystem::create_directory_symlink(
        std::filesystem::path(OXTRELLE_SOURCE_DIR) / "data/objects3d/shaderpieces",
        "data/objects3d/shaderpieces");
  }
  // Resets again so later tests do not keep loose mode pointing into a folder that is about to be
  // removed.
  ~PiecesFolder() { ResetDataFileService(); }
};

// The names table holds 60 features plus the NUMBER_OF_SHADER_FEATURES entry, 61 in all. The long
// draw-mode name turns MAX into "INVALID", whereas the short string form names it "MAX" and throws
// for the cast value 7.
TEST(ShaderFeatures, NamesAreTheEnumerators) {
  ShaderFeatureSet fs;
  EXPECT_EQ(fs.names.size(), 61u);
  EXPECT_EQ(fs.names[CALC_SHADOW], "CALC_SHADOW");
  EXPECT_EQ(fs.names[HAS_TARGET_POSITION5], "HAS_TARGET_POSITION5");
  EXPECT_EQ(fs.names[USE_SKINNING], "USE_SKINNING");
  EXPECT_EQ(fs.names[NUMBER_OF_SHADER_FEATURES], "NUMBER_OF_SHADER_FEATURES");
  EXPECT_EQ(GetRenderContextDrawModeName(Mode::MAX), "INVALID");
  EXPECT_EQ(GetRenderContextDrawModeName(Mode::Lighting), "RenderContextDrawMode::Lighting");
  EXPECT_STREQ(GetRenderContextDrawModeString(Mode::MAX), "MAX");
  EXPECT_THROW(GetRenderContextDrawModeString(static_cast<Mode>(7)), std::runtime_error);
}

// A table of materials and passes with the features each must switch on and off.
TEST(ShaderFeatures, TableOfMaterialsAndPasses) {
  // ThrowOnFatal turns fatal errors into exceptions, so a bad row fails this test instead of
  // stopping the run.
  PiecesFolder pieces;
  testsupport::ThrowOnFatal fatal;
  auto tex = std::make_shared<Texture>();
  // A row lists a light count, an edit applied to a fresh material, and the instance matrices.
  // Features in "on" must be set and those in "off" cleared; features named in neither list are
  // not checked.
  struct Row {
    const char* label;
    Mode mode;
    int lights;
    std::function<void(Material&)> edit;
    const std::vector<glm::mat4>* matrices;
    std::vector<ShaderFeature> on, off;
  };
  // Unlit swaps metallic-roughness, IBL and punctual lights for MATERIAL_UNLIT in Normal mode but
  // keeps them in Lighting mode. Glow clears both alpha-mode features, and MAX mode gets no
  // draw-mode feature and no lighting at all.
  const std::vector<Row> rows = {
      {"normal, no lights", Mode::Normal, 0, [](Material&) {}, &kOne,
       {DRAW_MODE_NORMAL, MATERIAL_METALLICROUGHNESS, USE_IBL, USE_TEX_LOD, ALPHAMODE_OPAQUE, HAS_UV_SET1},
       {USE_PUNCTUAL, CALC_SHADOW, DEBUG_OUTPUT, DRAW_INSTANCED}},
      {"normal, one light", Mode::Normal, 1, [](Material&) {}, &kOne, {USE_PUNCTUAL}, {}},
      {"unlit in normal", Mode::Normal, 1, [](Material& m) { m.unlit = true; }, &kOne,
       {MATERIAL_UNLIT}, {MATERIAL_METALLICROUGHNESS, USE_IBL, USE_PUNCTUAL}},
      {"unlit in lighting", Mode::Lighting, 1, [](Material& m) { m.unlit = true; }, &kOne,
       {MATERIAL_METALLICROUGHNESS, USE_IBL, MATERIAL_UNLIT, DRAW_MODE_LIGHTING, USE_PUNCTUAL},
       {CALC_SHADOW}},
      {"shadow lighting", Mode::ShadowLighting, 1, [](Material&) {}, &kOne,
       {CALC_SHADOW, DRAW_MODE_LIGHTING}, {DRAW_MODE_NORMAL}},
      {"ambient", Mode::ShadowAmbient, 0, [](Material&) {}, &kOne,
       {DRAW_MODE_AMBIENT, USE_IBL, USE_TEX_LOD}, {USE_PUNCTUAL}},
      {"depth write", Mode::ShadowDepthWrite, 1, [](Material&) {}, &kOne,
       {DRAW_MODE_DEPTH_WRITE}, {MATERIAL_METALLICROUGHNESS, USE_IBL, USE_TEX_LOD}},
      {"mask in glow", Mode::Glow, 0, [](Material& m) { m.alpha_mode = AlphaModeMask; }, &kOne,
       {DRAW_MODE_GLOW}, {ALPHAMODE_MASK, ALPHAMODE_OPAQUE, MATERIAL_UNLIT, USE_TEX_LOD}},
      {"mask", Mode::Normal, 0, [](Material& m) { m.alpha_mode = AlphaModeMask; }, &kOne,
       {ALPHAMODE_MASK}, {ALPHAMODE_OPAQUE}},
      {"textures", Mode::Normal, 0,
       [&](Material& m) { m.normal_texture = m.base_color_texture = m.emissive_texture =
                              m.occlusion_texture = m.metallic_roughness_texture = tex; },
       &kOne,
       {HAS_NORMAL_MAP, HAS_BASE_COLOR_MAP, HAS_EMISSIVE_MAP, HAS_OCCLUSION_MAP, HAS_METALLIC_ROUGHNESS_MAP},
       {HAS_DIFFUSE_MAP}},
      {"one matrix ignores instance colours", Mode::Normal, 0,
       [](Material& m) { m.instance_base_colors.assign(1, glm::vec4(1)); m.instance_emission_colors.assign(1, glm::vec3(1)); },
       &kOne, {}, {DRAW_INSTANCED, HAS_INSTANCED_BASE_COLOR, HAS_INSTANCED_EMISSION_COLOR}},
      {"instanced with colours", Mode::Normal, 0,
       [](Material& m) { m.instance_base_colors.assign(3, glm::vec4(1)); m.instance_emission_colors.assign(3, glm::vec3(1)); },
       &kThree, {DRAW_INSTANCED, HAS_INSTANCED_BASE_COLOR, HAS_INSTANCED_EMISSION_COLOR}, {}},
      {"MAX mode", Mode::MAX, 1, [](Material&) {}, &kOne, {ALPHAMODE_OPAQUE, HAS_UV_SET1},
       {DRAW_MODE_NORMAL, USE_IBL, USE_PUNCTUAL, USE_TEX_LOD, MATERIAL_METALLICROUGHNESS}},
  };
  // Every row gets its own context and material, so lights or material edits from one row cannot
  // leak into the next.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    RenderContext context;
    std::vector<std::shared_ptr<Light>> lights;
    // The lights are default-constructed, and in the rows only their count decides USE_PUNCTUAL: 0
    // leaves it off and 1 turns it on.
    for (int i = 0; i < r.lights; ++i) lights.push_back(std::make_shared<Light>());
    context.SetLights(lights);
    auto m = std::make_shared<Material>();
    r.edit(*m);
    // The final argument chooses debug output: with 8, DEBUG_OUTPUT stays off here, and the morph
    // test below shows that 1 turns on DEBUG_OUTPUT with DEBUG_NORMAL.
    const ShaderFeatureSet fs = context.GetShaderFeatures(r.mode, *r.matrices, m, {}, 8);
    // names.at puts the failing feature's name into the message for both lists.
    for (ShaderFeature f : r.on) EXPECT_TRUE(fs.Get(f)) << fs.names.at(f);
    for (ShaderFeature f : r.off) EXPECT_FALSE(fs.Get(f)) << fs.names.at(f);
  }
}

TEST(ShaderFeatures, VertexFactsMorphTargetsAndTheirLimits) {
  PiecesFolder pieces;
  testsupport::ThrowOnFatal fatal;
  RenderContext context;
  auto m = std::make_shared<Material>();
  // The arguments give normals, no tangents and a colour stride of 4, which yields
  // HAS_VERTEX_COLOR_VEC4; a stride of 2 is fatal further down.
  context.SetVertexLayout(true, false, 4);
  // Each target sets one attribute and the features are per index: target 2 has positions, giving
  // HAS_TARGET_POSITION2, while target 0 has only normals, so HAS_TARGET_POSITION0 stays off.
  std::vector<MorphTarget> targets(4);
  targets[2].positions = {1, 2, 3};
  targets[0].normals = {1, 2, 3};
  targets[3].tangents = {1, 2, 3};
  ShaderFeatureSet fs = context.GetShaderFeatures(Mode::Normal, kOne, m, targets, 1);
  for (ShaderFeature f : {HAS_VERTEX_COLOR_VEC4, HAS_NORMALS, USE_MORPHING, HAS_TARGET_POSITION2,
                          HAS_TARGET_NORMAL0, HAS_TARGET_TANGENT3, DEBUG_OUTPUT, DEBUG_NORMAL}) {
    EXPECT_TRUE(fs.Get(f)) << fs.names.at(f);
  }
  for (ShaderFeature f : {HAS_VERTEX_COLOR_VEC3, HAS_TANGENTS, HAS_TARGET_NORMAL2, HAS_TARGET_TANGENT2,
                          HAS_TARGET_POSITION0, DEBUG_BASECOLOR}) {
    EXPECT_FALSE(fs.Get(f)) << fs.names.at(f);
  }
  // A fifth target exceeds the supported four, so the call ends in a fatal error instead of
  // returning features.
  targets.resize(5);
  EXPECT_EQ(testsupport::FatalMessage([&] { context.GetShaderFeatures(Mode::Normal, kOne, m, targets, 8); }),
            "Maximum 4 morph targets supported as of now!");
  context.SetVertexLayout(true, false, 2);
  EXPECT_EQ(testsupport::FatalMessage([&] { context.GetShaderFeatures(Mode::Normal, kOne, m, {}, 8); }),
            "We're just not ready for _colors_stride 2");
}

// With nothing set and no lights, the key equals 60 rounds of the mix step applied from a seed of
// zero.
TEST(ShaderFeatures, KeysSeparateEveryVariant) {
  PiecesFolder pieces;
  ShaderFeatureSet empty;
  uint64_t seed = 0;
  for (int i = 0; i < 60; ++i) seed ^= 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
  EXPECT_EQ(ComputeFeatureKey(empty, 0), seed);

  RenderContext context;
  auto m = std::make_shared<Material>();
  // Despite its name, this set is taken before any light is added, so it lacks USE_PUNCTUAL.
  const ShaderFeatureSet unlit_lights = context.GetShaderFeatures(Mode::Normal, kOne, m, {}, 8);
  context.SetLights({std::make_shared<Light>()});
  const ShaderFeatureSet lit = context.GetShaderFeatures(Mode::Normal, kOne, m, {}, 8);
  EXPECT_NE(ComputeFeatureKey(unlit_lights, 0), ComputeFeatureKey(lit, 1));
  // Identical features with a different light count must still give different keys.
  EXPECT_NE(ComputeFeatureKey(lit, 1), ComputeFeatureKey(lit, 2));

  // The cache key is compared in full: feature bits, light count and weight count.
  const ShaderVariantKey a = MakeVariantKey(lit, 1, 2);
  EXPECT_EQ(a, MakeVariantKey(lit, 1, 2));
  EXPECT_FALSE(a == MakeVariantKey(lit, 1, 3));
  EXPECT_FALSE(a == MakeVariantKey(lit, 2, 2));
  EXPECT_FALSE(a == MakeVariantKey(unlit_lights, 1, 2));
  // Every single-feature set gets its own bit.
  for (int i = 0; i < 60; ++i) {
    ShaderFeatureSet one;
    one.flags[static_cast<ShaderFeature>(i)] = true;
    EXPECT_EQ(MakeVariantKey(one, 0, 0).features, uint64_t{1} << i);
  }
}

// The header reports diffuse_tex as true because of base_color_texture. It lists only the features
// that are set, which is why the explicitly false CALC_SHADOW is absent.
TEST(ShaderVariant, HeaderAndPieceOrder) {
  Material m;
  m.name = "Steel";
  m.base_color_texture = std::make_shared<Texture>();
  ShaderFeatureSet fs;
  fs.flags[USE_IBL] = true;
  fs.flags[DRAW_MODE_NORMAL] = true;
  fs.flags[HAS_BASE_COLOR_MAP] = true;
  fs.flags[CALC_SHADOW] = false;
  EXPECT_EQ(ShaderVariantHeader(Mode::Normal, fs, 2, m),
            "RenderContextShaderPieces\n"
            "//  draw_mode:       RenderContextDrawMode::Normal\n"
            "//  num_lights:      2\n"
            "//  material:        Steel\n"
            "//    diffuse_tex:   true\n"
            "//    normal_tex:    false\n"
            "//    emission_tex:  false\n"
            "//    occlusion_tex: false\n"
            "//  #define DRAW_MODE_NORMAL\n"
            "//  #define HAS_BASE_COLOR_MAP\n"
            "//  #define USE_IBL\n");

  auto texts = [](const std::vector<ShaderPiece>& pieces) {
    std::vector<std::string> out;
    for (const auto& p : pieces) out.push_back(p.text);
    return out;
  };
  // With no lights and no weights, the vertex globals carry the feature defines, then
  // WEIGHT_COUNT, then LIGHT_COUNT, then the file pieces. The fragment globals carry only
  // LIGHT_COUNT, and this mode adds no geometry pieces.
  const auto lit = BuildVariantConstructor(Mode::Normal, fs, 0, 0, m);
  EXPECT_EQ(lit->GetVersion(), 420);
  EXPECT_EQ(texts(lit->GetPiecesFromType(ShaderPieceVertexGlobals)),
            (std::vector<std::string>{"#define DRAW_MODE_NORMAL", "#define HAS_BASE_COLOR_MAP",
                                      "#define USE_IBL", "#define WEIGHT_COUNT 0", "#define LIGHT_COUNT 0",
                                      "data/objects3d/shaderpieces/animation.glsl",
                                      "data/objects3d/shaderpieces/primitive.vert"}));
  EXPECT_EQ(texts(lit->GetPiecesFromType(ShaderPieceFragmentGlobals)),
            (std::vector<std::string>{"#define DRAW_MODE_NORMAL", "#define HAS_BASE_COLOR_MAP",
                                      "#define USE_IBL", "#define LIGHT_COUNT 0",
                                      "data/objects3d/shaderpieces/tonemapping.glsl",
                                      "data/objects3d/shaderpieces/textures.glsl",
                                      "data/objects3d/shaderpieces/functions.glsl",
                                      "data/objects3d/shaderpieces/metallic-roughness.frag"}));
  EXPECT_TRUE(lit->GetPiecesFromType(ShaderPieceGeometryGlobals).empty());

  ShaderFeatureSet depth;
  depth.flags[DRAW_MODE_DEPTH_WRITE] = true;
  // Depth writing takes one light and three weights, yet its vertex globals get no count defines;
  // only this mode adds the geometry piece. The constructor's name carries the header, including
  // the light count.
  const auto shadow = BuildVariantConstructor(Mode::ShadowDepthWrite, depth, 1, 3, m);
  EXPECT_EQ(texts(shadow->GetPiecesFromType(ShaderPieceVertexGlobals)),
            (std::vector<std::string>{"#define DRAW_MODE_DEPTH_WRITE",
                                      "data/objects3d/shaderpieces/shadow_write.vert"}));
  EXPECT_EQ(texts(shadow->GetPiecesFromType(ShaderPieceGeometryGlobals)),
            (std::vector<std::string>{"data/objects3d/shaderpieces/shadow_write.geom"}));
  EXPECT_NE(shadow->GetName().find("//  num_lights:      1\n"), std::string::npos);
}

TEST(ShaderVariant, MipCount) {
  // The count is the number of halvings of the larger side plus one when mips are wanted: 512
  // gives 10, and 640 by 200 gives floor(log2 640) + 1 = 10. A 1×1 texture, or mips turned off,
  // gives 1.
  EXPECT_EQ(GetMipCount(true, 512, 512), 10);
  EXPECT_EQ(GetMipCount(true, 1, 1), 1);
  EXPECT_EQ(GetMipCount(false, 512, 512), 1);
  EXPECT_EQ(GetMipCount(true, 640, 200), 10);
}

// The generated stages, as ShaderProgram receives them, checked by a reference compiler
// that is not the driver.
TEST(ShaderVariant, GeneratedStagesPassGlslang) {
  // The case is skipped when the validator is not installed, rather than failing.
  if (!testsupport::HaveProgram("glslangValidator")) GTEST_SKIP() << "glslangValidator missing";
  PiecesFolder pieces;
  RenderContext context;
  auto m = std::make_shared<Material>();
  m->normal_texture = std::make_shared<Texture>();
  // Three instance colours together with kThree, two morph targets, a normal map, vec4 colours and
  // one light switch on many features at once for the validator.
  m->instance_base_colors.assign(3, glm::vec4(1));
  std::vector<MorphTarget> targets(2);
  for (auto& t : targets) t.positions = t.normals = {0, 0, 0};
  context.SetVertexLayout(true, false, 4);
  context.SetLights({std::make_shared<Light>()});
  int n = 0;
  for (Mode mode : {Mode::Normal, Mode::ShadowDepthWrite, Mode::ShadowLighting, Mode::Glow}) {
    const ShaderFeatureSet fs = context.GetShaderFeatures(mode, kThree, m, targets, 8);
    const auto sc = BuildVariantConstructor(mode, fs, 1, 2, *m);
    for (auto [stage, ext] : {std::pair{ShaderStageVertex, "vert"}, std::pair{ShaderStageGeometry, "geom"},
                              std::pair{ShaderStageFragment, "frag"}}) {
      // Only ShadowDepthWrite builds a geometry stage, so the other modes skip it.
      if (stage == ShaderStageGeometry && mode != Mode::ShadowDepthWrite) continue;
      // The running counter gives each stage its own file in the entered temporary folder, and the
      // extension tells the validator which stage it is.
      const auto file = std::filesystem::current_path() / ("v" + std::to_string(n++) + "." + ext);
      // Attribute names are replaced just as ShaderProgram receives them, so the validator checks
      // the same text.
      testsupport::WriteAll(file, ReplaceVertexAttribNames(sc->Construct(stage)));
      const auto result = testsupport::RunCommand("glslangValidator '" + file.string() + "'");
      EXPECT_EQ(result.exit_code, 0) << GetRenderContextDrawModeString(mode) << " " << ext << "\n" << result.out;
    }
  }
}

}  // namespace
