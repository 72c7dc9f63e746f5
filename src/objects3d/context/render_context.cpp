/*
 * Turns a draw request into a ready-to-draw shader program. GetShaderFeatures reads the draw mode,
 * material, instancing, vertex layout and morph targets into a feature set. MakeVariantKey packs
 * that set, with the light and weight counts, into a key. The key looks up a compiled program
 * first in the context's own map and then in one process-wide cache. Only when both miss is the
 * GLSL text assembled from the shader piece files and compiled. SetUpContext then binds that
 * program and sets its uniforms and texture units in a fixed order.
 */
#include "objects3d/context/render_context.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "objects3d/material.h"
#include "objects3d/primitive.h"
#include "util/camera/camera.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/shaderprogram/shaderconstructor.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"
#include "util/texture/texturecube.h"

namespace {

constexpr int kFeatureCount = NUMBER_OF_SHADER_FEATURES;  // 60, the last one excluded

bool g_pieces_loaded = false;

bool IsLightingMode(RenderContextDrawMode m) {
  return m == RenderContextDrawMode::ShadowLighting || m == RenderContextDrawMode::Lighting;
}

}  // namespace

// The parameter enum exists only with one of these extensions; without either, textures keep the
// driver's default filtering and nothing is called.
void UseIsotropicFiltering(GLenum target) {
  // GL skips the change when the value is already 1, so repeating it per bind is cheap.
  if (GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic) {
    glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
  }
}

const char* GetRenderContextDrawModeString(const RenderContextDrawMode& mode) {
  // Every enumerator has a case, so the throw below is reached only for a value cast from outside
  // 0..6.
  switch (mode) {
    case RenderContextDrawMode::Normal: return "Normal";
    case RenderContextDrawMode::ShadowAmbient: return "ShadowAmbient";
    case RenderContextDrawMode::ShadowDepthWrite: return "ShadowDepthWrite";
    case RenderContextDrawMode::ShadowLighting: return "ShadowLighting";
    case RenderContextDrawMode::Glow: return "Glow";
    case RenderContextDrawMode::Lighting: return "Lighting";
    case RenderContextDrawMode::MAX: return "MAX";
  }
  throw std::runtime_error("GetRenderContextDrawModeString logic error");
}

std::string GetRenderContextDrawModeName(const RenderContextDrawMode& mode) {
  const int v = static_cast<int>(mode);
  // The range check runs before the switch, so this function returns "INVALID" for bad values
  // where the short-name function would throw.
  if (v < 0 || v > 5) return "INVALID";
  return std::string("RenderContextDrawMode::") + GetRenderContextDrawModeString(mode);
}

const std::array<const char*, NUMBER_OF_SHADER_FEATURES + 1>& ShaderFeatureNames() {
  // The order must match the ShaderFeature enum exactly, because the array index is the enum
  // value; inserting a feature in one place but not the other shifts every later define name.
  static const std::array<const char*, NUMBER_OF_SHADER_FEATURES + 1> names = {
      "CALC_SHADOW", "DRAW_INSTANCED", "HAS_INSTANCED_BASE_COLOR",
      "HAS_INSTANCED_EMISSION_COLOR", "DRAW_MODE_AMBIENT", "DRAW_MODE_DEPTH_WRITE",
      "DRAW_MODE_GLOW", "DRAW_MODE_LIGHTING", "DRAW_MODE_NORMAL", "ALPHAMODE_MASK",
      "ALPHAMODE_OPAQUE", "DEBUG_ALPHA", "DEBUG_BASECOLOR", "DEBUG_EMISSIVE", "DEBUG_F0",
      "DEBUG_METALLIC", "DEBUG_NORMAL", "DEBUG_OCCLUSION", "DEBUG_OUTPUT", "DEBUG_ROUGHNESS",
      "HAS_BASE_COLOR_MAP", "HAS_DIFFUSE_MAP", "HAS_EMISSIVE_MAP", "HAS_METALLIC_ROUGHNESS_MAP",
      "HAS_NORMAL_MAP", "HAS_NORMALS", "HAS_OCCLUSION_MAP", "HAS_TANGENTS", "HAS_UV_SET1",
      "HAS_UV_SET2", "HAS_VERTEX_COLOR_VEC3", "HAS_VERTEX_COLOR_VEC4",
      "MATERIAL_METALLICROUGHNESS", "MATERIAL_UNLIT", "USE_HDR", "USE_IBL", "USE_PUNCTUAL",
      "USE_TEX_LOD", "HAS_JOINT_SET1", "HAS_JOINT_SET2", "HAS_WEIGHT_SET1", "HAS_WEIGHT_SET2",
      "HAS_TARGET_NORMAL0", "HAS_TARGET_NORMAL1", "HAS_TARGET_NORMAL2", "HAS_TARGET_NORMAL3",
      "HAS_TARGET_POSITION0", "HAS_TARGET_POSITION1", "HAS_TARGET_POSITION2",
      "HAS_TARGET_POSITION3", "HAS_TARGET_POSITION4", "HAS_TARGET_POSITION5",
      "HAS_TARGET_POSITION6", "HAS_TARGET_POSITION7", "HAS_TARGET_TANGENT0",
      "HAS_TARGET_TANGENT1", "HAS_TARGET_TANGENT2", "HAS_TARGET_TANGENT3", "USE_MORPHING",
      "USE_SKINNING", "NUMBER_OF_SHADER_FEATURES"};
  return names;
}

// Fills all 61 names, sentinel included, but no flags: a fresh set answers false to every Get,
// because Get treats a missing flag as false.
ShaderFeatureSet::ShaderFeatureSet() {
  const auto& n = ShaderFeatureNames();
  for (int i = 0; i <= NUMBER_OF_SHADER_FEATURES; ++i) {
    names.emplace(static_cast<ShaderFeature>(i), n[static_cast<size_t>(i)]);
  }
}

// Mixes the three key fields into one hash, each later field folded into the running value. Equal
// keys always hash equally, and the map's full comparison resolves any collisions.
size_t ShaderVariantKeyHash::operator()(const ShaderVariantKey& k) const {
  uint64_t h = k.features * 0x9e3779b97f4a7c15ULL;
  h ^= k.lights + 0x9e3779b9 + (h << 6) + (h >> 2);
  h ^= k.weights + 0x9e3779b9 + (h << 6) + (h >> 2);
  return static_cast<size_t>(h);
}

ShaderVariantKey MakeVariantKey(const ShaderFeatureSet& features, uint64_t light_count,
                                uint64_t weight_count) {
  // Feature i becomes bit i, which fits because there are 60 features and 64 bits. For example,
  // CALC_SHADOW (0) and DRAW_INSTANCED (1) give features == 3. A flag stored as false and a flag
  // never stored both leave the bit clear.
  ShaderVariantKey key;
  for (int i = 0; i < kFeatureCount; ++i) {
    if (features.Get(static_cast<ShaderFeature>(i))) key.features |= uint64_t{1} << i;
  }
  key.lights = light_count;
  key.weights = weight_count;
  return key;
}

uint64_t ComputeFeatureKey(const ShaderFeatureSet& features, uint64_t light_count) {
  // Only the low 32 bits of the light count seed the hash. Each feature then folds a 0 or 1 into
  // the seed in enum order, so the result depends on which features are set, not just how many.
  uint64_t seed = light_count & 0xffffffffULL;
  for (int i = 0; i < kFeatureCount; ++i) {
    const uint64_t h = features.Get(static_cast<ShaderFeature>(i)) ? 1 : 0;
    seed ^= h + 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

int GetMipCount(bool mipmaps, int width, int height) {
  // The count is one level per halving of the larger side, down to 1. For example, 512x256 gives
  // floor(log2 512) + 1 = 10. A side under 1 gives 1 rather than a negative log.
  if (!mipmaps) return 1;
  const float larger = static_cast<float>(std::max(width, height));
  if (larger < 1.0f) return 1;
  return static_cast<int>(std::floor(std::log2(larger))) + 1;
}

int GetMipCount(const TextureCube& cube) { return GetMipCount(cube.mipmaps, cube.width, cube.height); }

// ---- shader pieces -------------------------------------------------------------------

RenderContextShaderPieces::RenderContextShaderPieces() {
  // The flag is process-wide, so only the first RenderContext loads the files. Every RenderContext
  // holds one of these as a member, which makes constructing any context enough to satisfy
  // GetShader's check.
  if (g_pieces_loaded) return;
  LogVerbose("\t[RenderContextShaderPieces] Loading shader pieces.");
  for (const char* file :
       {"animation.glsl", "functions.glsl", "metallic-roughness.frag", "primitive.vert",
        "textures.glsl", "tonemapping.glsl", "shadow_write.vert", "shadow_write.geom",
        "shadow_write.frag"}) {
    // The loaded text is discarded here; the point is to register each piece with the data-file
    // service before any variant asks for it.
    static_cast<void>(LoadFile(std::string(kShaderPieceFolder) + file, "rt", false));
  }
  g_pieces_loaded = true;
}

bool RenderContextShaderPieces::Loaded() { return g_pieces_loaded; }

std::string ShaderVariantHeader(const RenderContextDrawMode& mode, const ShaderFeatureSet& features,
                                uint64_t light_count, const Material& material) {
  auto tf = [](bool b) { return b ? "true" : "false"; };
  // Every other line starts with "//", so the text can head a shader stage as comments.
  std::string h = "RenderContextShaderPieces\n";
  h += "//  draw_mode:       " + GetRenderContextDrawModeName(mode) + "\n";
  h += "//  num_lights:      " + std::to_string(light_count) + "\n";
  h += "//  material:        " + material.name + "\n";
  // Only presence is recorded for each texture, matching the HAS_*_MAP features that drive the
  // generated code.
  h += std::string("//    diffuse_tex:   ") + tf(material.base_color_texture != nullptr) + "\n";
  h += std::string("//    normal_tex:    ") + tf(material.normal_texture != nullptr) + "\n";
  h += std::string("//    emission_tex:  ") + tf(material.emissive_texture != nullptr) + "\n";
  h += std::string("//    occlusion_tex: ") + tf(material.occlusion_texture != nullptr) + "\n";
  const auto& names = ShaderFeatureNames();
  for (int i = 0; i < kFeatureCount; ++i) {
    if (features.Get(static_cast<ShaderFeature>(i))) {
      h += std::string("//  #define ") + names[static_cast<size_t>(i)] + "\n";
    }
  }
  return h;
}

std::shared_ptr<ShaderConstructor> BuildVariantConstructor(const RenderContextDrawMode& mode,
                                                           const ShaderFeatureSet& features,
                                                           uint64_t light_count,
                                                           uint64_t weight_count,
                                                           const Material& material) {
  // The header goes first, so the variant's description appears at the top of its generated
  // source.
  auto sc = std::make_shared<ShaderConstructor>(
      ShaderVariantHeader(mode, features, light_count, material), 420);
  const auto& names = ShaderFeatureNames();
  // Each enabled feature is defined in both stages, so the vertex and fragment pieces see the same
  // set of switches.
  for (int i = 0; i < kFeatureCount; ++i) {
    if (!features.Get(static_cast<ShaderFeature>(i))) continue;
    const std::string define = std::string("#define ") + names[static_cast<size_t>(i)];
    sc->AddVertexGlobals(define);
    sc->AddFragmentGlobals(define);
  }
  const std::string folder = kShaderPieceFolder;
  // The depth-write variant uses its own three stages, including a geometry stage. It gets no
  // LIGHT_COUNT or WEIGHT_COUNT, which is why SetUpContext passes a weight count of 0 for it.
  if (mode == RenderContextDrawMode::ShadowDepthWrite) {
    sc->AddVertexGlobalsFile(folder + "shadow_write.vert");
    sc->AddPiece(ShaderPieceGeometryGlobals, ShaderPieceOriginFile, folder + "shadow_write.geom");
    sc->AddFragmentGlobalsFile(folder + "shadow_write.frag");
    return sc;
  }
  // Both counts are baked into the text as defines, which is why they are part of the variant key
  // alongside the features.
  sc->AddVertexGlobals(fmt::format("#define WEIGHT_COUNT {}", weight_count));
  sc->AddVertexGlobals("#define LIGHT_COUNT " + std::to_string(light_count));
  sc->AddFragmentGlobals("#define LIGHT_COUNT " + std::to_string(light_count));
  sc->AddVertexGlobalsFile(folder + "animation.glsl");
  sc->AddVertexGlobalsFile(folder + "primitive.vert");
  sc->AddFragmentGlobalsFile(folder + "tonemapping.glsl");
  sc->AddFragmentGlobalsFile(folder + "textures.glsl");
  sc->AddFragmentGlobalsFile(folder + "functions.glsl");
  sc->AddFragmentGlobalsFile(folder + "metallic-roughness.frag");
  return sc;
}

std::unique_ptr<ShaderProgram> GetShader(const RenderContextDrawMode& mode,
                                         const ShaderFeatureSet& features, uint64_t light_count,
                                         uint64_t weight_count,
                                         const std::shared_ptr<Material>& material) {
  // Compiling requires the piece files to be registered first, so a call before any RenderContext
  // exists ends the process.
  if (!g_pieces_loaded) {
    OX_EXIT("GetShader called without RenderContextShaderPieces being initialized!");
  }
  return std::make_unique<ShaderProgram>(
      BuildVariantConstructor(mode, features, light_count, weight_count, *material));
}

namespace {

using VariantPrograms =
    std::unordered_map<ShaderVariantKey, std::shared_ptr<ShaderProgram>, ShaderVariantKeyHash>;

// The scenes of a production draw with a handful of variants between them, most of them in
// several objects. Built per object, each would be compiled again, and the rasteriser would
// build its draw code for each copy again at the first draw.
VariantPrograms& SharedVariants() {
  static SharedGLObject<VariantPrograms> programs;
  // The map is created lazily on first use and handed out by reference afterwards.
  return programs.Get([] { return std::make_unique<VariantPrograms>(); });
}

}  // namespace

std::shared_ptr<ShaderProgram> SharedVariantProgram(const RenderContextDrawMode& mode,
                                                    const ShaderFeatureSet& features,
                                                    uint64_t light_count, uint64_t weight_count,
                                                    const std::shared_ptr<Material>& material) {
  // Draw mode and material are not part of the key. Mode reaches it through the DRAW_MODE_* and
  // CALC_SHADOW bits. The material only feeds the header comments, so a cached program's header
  // names the material it was first built for.
  VariantPrograms& programs = SharedVariants();
  const ShaderVariantKey key = MakeVariantKey(features, light_count, weight_count);
  const auto found = programs.find(key);
  if (found != programs.end()) return found->second;
  // The unique_ptr from GetShader converts to shared ownership here, so the cache and every
  // context that draws with the program share it.
  std::shared_ptr<ShaderProgram> program =
      GetShader(mode, features, light_count, weight_count, material);
  programs.emplace(key, program);
  return program;
}

size_t SharedVariantProgramCount() { return SharedVariants().size(); }

// ---- RenderContext --------------------------------------------------------------------

RenderContext::RenderContext() = default;
RenderContext::~RenderContext() = default;

ShaderFeatureSet RenderContext::GetShaderFeatures(const RenderContextDrawMode& mode,
                                                  const std::vector<glm::mat4>& world_matrices,
                                                  const std::shared_ptr<Material>& material,
                                                  const std::vector<MorphTarget>& morph_targets,
                                                  int debug_view) const {
  ShaderFeatureSet fs;
  // Every flag written here, false included, is stored in the map, but Get and MakeVariantKey
  // treat a stored false exactly like an absent flag.
  auto set = [&fs](ShaderFeature f, bool v) { fs.flags[f] = v; };
  const Material& m = *material;

  set(DEBUG_OUTPUT, debug_view != 8);
  set(DEBUG_ALPHA, debug_view == 7);
  set(DEBUG_BASECOLOR, debug_view == 0);
  set(DEBUG_EMISSIVE, debug_view == 4);
  set(DEBUG_F0, debug_view == 6);
  set(DEBUG_METALLIC, debug_view == 2);
  set(DEBUG_NORMAL, debug_view == 1);
  set(DEBUG_OCCLUSION, debug_view == 5);
  set(DEBUG_ROUGHNESS, debug_view == 3);

  switch (mode) {
    // Unlit materials skip the metallic-roughness model and both lighting sources. Punctual lights
    // are enabled only when the pass has lights, since LIGHT_COUNT sizes their array.
    case RenderContextDrawMode::Normal:
      set(DRAW_MODE_NORMAL, true);
      set(USE_TEX_LOD, true);
      set(MATERIAL_METALLICROUGHNESS, !m.unlit);
      set(USE_IBL, !m.unlit);
      set(USE_PUNCTUAL, !m.unlit && !_lights.empty());
      break;
    case RenderContextDrawMode::ShadowAmbient:
      set(DRAW_MODE_AMBIENT, true);
      set(MATERIAL_METALLICROUGHNESS, !m.unlit);
      set(USE_IBL, !m.unlit);
      set(USE_TEX_LOD, true);
      break;
    // The depth write needs no material model; it only records depth for the shadow map.
    case RenderContextDrawMode::ShadowDepthWrite:
      set(DRAW_MODE_DEPTH_WRITE, true);
      set(MATERIAL_METALLICROUGHNESS, false);
      break;
    case RenderContextDrawMode::ShadowLighting:
    // Both lighting passes share one feature set and differ only in CALC_SHADOW, so their variant
    // keys, and therefore their programs, differ in that one bit.
    case RenderContextDrawMode::Lighting:
      set(DRAW_MODE_LIGHTING, true);
      set(MATERIAL_METALLICROUGHNESS, true);
      set(USE_IBL, true);
      set(USE_TEX_LOD, true);
      set(USE_PUNCTUAL, !_lights.empty());
      set(CALC_SHADOW, mode == RenderContextDrawMode::ShadowLighting);
      break;
    case RenderContextDrawMode::Glow:
      set(DRAW_MODE_GLOW, true);
      break;
    default:
      break;
  }

  // Glow clears the alpha and unlit switches, so glow variants of opaque, masked and unlit
  // materials share a key as long as their other features match.
  if (mode == RenderContextDrawMode::Glow) {
    set(ALPHAMODE_MASK, false);
    set(ALPHAMODE_OPAQUE, false);
    set(MATERIAL_UNLIT, false);
  } else {
    set(ALPHAMODE_MASK, m.alpha_mode == AlphaModeMask);
    set(ALPHAMODE_OPAQUE, m.alpha_mode == AlphaModeOpaque);
    set(MATERIAL_UNLIT, m.unlit);
  }

  // Only the texture's presence changes the variant. Which texture is bound is a uniform, set
  // later by SetMaterialUniforms.
  if (m.normal_texture) set(HAS_NORMAL_MAP, true);
  if (m.base_color_texture) set(HAS_BASE_COLOR_MAP, true);
  if (m.emissive_texture) set(HAS_EMISSIVE_MAP, true);
  if (m.occlusion_texture) set(HAS_OCCLUSION_MAP, true);
  if (m.metallic_roughness_texture) set(HAS_METALLIC_ROUGHNESS_MAP, true);

  // A single world matrix is drawn as a plain draw with a model-matrix uniform, so one object
  // never compiles an instanced variant.
  if (world_matrices.size() >= 2) {
    set(DRAW_INSTANCED, true);
    if (!m.instance_base_colors.empty()) set(HAS_INSTANCED_BASE_COLOR, true);
    if (!m.instance_emission_colors.empty()) set(HAS_INSTANCED_EMISSION_COLOR, true);
  }

  // The stride must come from SetVertexLayout for the current primitive. Any value other than 0, 3
  // or 4 ends the process.
  switch (_colors_stride) {
    case 0: set(HAS_VERTEX_COLOR_VEC3, false); set(HAS_VERTEX_COLOR_VEC4, false); break;
    case 3: set(HAS_VERTEX_COLOR_VEC3, true); set(HAS_VERTEX_COLOR_VEC4, false); break;
    case 4: set(HAS_VERTEX_COLOR_VEC3, false); set(HAS_VERTEX_COLOR_VEC4, true); break;
    default: OX_EXITF("We're just not ready for _colors_stride {}", _colors_stride);
  }

  set(HAS_TANGENTS, _has_tangents);
  set(HAS_NORMALS, _has_normals);

  if (!morph_targets.empty()) {
    set(USE_MORPHING, true);
    // The limit check runs before the loop, so the HAS_TARGET_*0 + k offsets below never run past
    // the NORMAL and TANGENT groups, which hold four entries each.
    if (morph_targets.size() > kMaxMorphTargets) {
      OX_EXIT("Maximum 4 morph targets supported as of now!");
    }
    for (size_t i = 0; i < morph_targets.size(); ++i) {
      const int k = static_cast<int>(i);
      // Target k switches on only the attributes it actually carries. For example, a target with
      // positions alone sets HAS_TARGET_POSITIONk and nothing else.
      if (!morph_targets[i].positions.empty()) set(static_cast<ShaderFeature>(HAS_TARGET_POSITION0 + k), true);
      if (!morph_targets[i].tangents.empty()) set(static_cast<ShaderFeature>(HAS_TARGET_TANGENT0 + k), true);
      if (!morph_targets[i].normals.empty()) set(static_cast<ShaderFeature>(HAS_TARGET_NORMAL0 + k), true);
    }
  }

  set(HAS_DIFFUSE_MAP, false);
  set(HAS_UV_SET1, true);
  set(HAS_UV_SET2, false);
  set(USE_HDR, false);
  return fs;
}

namespace {

// The sampler uniform, the active unit and the binding must all agree on one unit number. The
// active unit is left at `unit` afterwards, which is why SetMorphUniforms switches back to unit 0.
void BindOn(const ShaderProgram& program, const char* sampler, int unit, GLenum target, GLuint id) {
  program.SetUniformInt(sampler, unit);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(target, id);
  if (id != 0 && (target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_2D)) UseIsotropicFiltering(target);
}

// An instanced variant reads its matrices from the vertex attributes; any other gets its
// one matrix as a uniform.
void SetModelMatrix(ShaderProgram& program, const ShaderFeatureSet& features,
                    const std::vector<glm::mat4>& world_matrices) {
  if (features.Get(DRAW_INSTANCED)) return;
  // Without instancing, the draw must bring exactly one matrix; an empty list also ends the
  // process here.
  if (world_matrices.size() != 1) OX_EXIT("Assert failed");
  program.SetUniformMat4("u_ModelMatrix", glm::value_ptr(world_matrices[0]));
}

// Blended materials leave the depth buffer alone; the lighting passes add onto what the
// earlier passes drew.
void SetBlendAndCulling(const RenderContextDrawMode& mode, const Material& m) {
  // Depth writes follow the alpha mode here. A lighting pass then overrides only the blend
  // function, so an opaque surface keeps writing depth during it.
  if (m.alpha_mode == AlphaModeBlend) {
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(m.blend_src, m.blend_dst);
  } else {
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  if (IsLightingMode(mode)) {
    glEnable(GL_BLEND);
    // The lighting passes add their result on top of what is already in the framebuffer, scaled by
    // source alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  }
  if (m.double_sided) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  }
}

void SetCameraUniforms(ShaderProgram& program, const float* camera_model, const Camera& camera) {
  program.SetUniformMat4("u_CameraModelMatrix", camera_model);
  // The shader's view-projection uniform is filled from the camera's projection member alone.
  program.SetUniformMat4("u_ViewProjectionMatrix", glm::value_ptr(camera.projection));
}

// The context's own reference to the process's program of the variant, taken on first use.
ShaderProgram& VariantProgram(VariantPrograms& programs, const RenderContextDrawMode& mode,
                              const ShaderFeatureSet& features, uint64_t light_count,
                              uint64_t weight_count, const std::shared_ptr<Material>& material) {
  // The context's map is checked first, so a variant this context has already used never touches
  // the shared cache again.
  const ShaderVariantKey key = MakeVariantKey(features, light_count, weight_count);
  auto it = programs.find(key);
  if (it == programs.end()) {
    try {
      it = programs
               .emplace(key, SharedVariantProgram(mode, features, light_count, weight_count,
                                                  material))
               .first;
    } catch (const std::exception& e) {
      // A failed build is fatal here, so SetUpContext's catch below handles only uniform-setting
      // errors.
      OX_EXITF("SetUpContext: Failed to create shader: {}", e.what());
    }
  }
  // The context's map holds a shared_ptr to the program, so the returned reference, and the
  // _current pointer taken from it, stay valid as long as the context lives.
  return *it->second;
}

void SetShadowDepthUniforms(ShaderProgram& program, const std::vector<std::shared_ptr<Light>>& lights) {
  // A depth-write pass renders for one light at a time, so any other count ends the process.
  if (lights.size() != 1) OX_EXIT("Assert failed");
  program.SetUniformMat4Array("u_ShadowMatrices", lights[0]->shadowMatrices);
  glDepthMask(GL_TRUE);
}

void BindShadowMap(ShaderProgram& program, const ShaderFeatureSet& features,
                   const std::vector<std::shared_ptr<Light>>& lights, bool shadow_map_bound,
                   const std::shared_ptr<Camera>& camera, int& unit) {
  // Both the light list and the flag are needed: a map is bound only in a pass with lights. A
  // CALC_SHADOW variant without a bound map ends the process, as does a bound map in a variant
  // without CALC_SHADOW.
  if (!lights.empty() && shadow_map_bound) {
    // The shadow pass left the map on unit 0; the material's textures follow it.
    if (!features.Get(CALC_SHADOW)) OX_EXIT("Binding ShadowMap without CALC_SHADOW feature");
    if (lights.size() != 1) OX_EXIT("Assert failed");
    const Light& light = *lights[0];
    program.SetUniformInt("ShadowMap", 0);
    // The shader gets the inverse of the camera's model matrix, which it needs to move fragments
    // back to world space before projecting them with the light's matrices.
    const glm::mat4 inv = glm::inverse(camera->ModelMatrix());
    program.SetUniformMat4("camera_view_matrix_inv", glm::value_ptr(inv));
    program.SetUniformMat4("light_view_matrix", glm::value_ptr(light.viewMatrix));
    program.SetUniformMat4("light_projection_matrix", glm::value_ptr(light.projection));
    program.SetUniformFloat("u_shadow_clip", light.GetShadowBias());
    // Material textures bound after this start at unit 1, leaving unit 0 to the shadow map.
    unit = 1;
  } else if (features.Get(CALC_SHADOW)) {
    OX_EXIT("CALC_SHADOW without bound ShadowMap!");
  }
}

void SetAmbientAndEmission(const RenderContextDrawMode& mode, const ShaderFeatureSet& features,
                           ShaderProgram& program, const Material& m, const glm::vec3& ambient,
                           int& unit) {
  // The lighting passes need it too: they add the step from the environment alone to the
  // environment with their light (see the fragment piece).
  if (!m.unlit && (mode == RenderContextDrawMode::Normal ||
                   mode == RenderContextDrawMode::ShadowAmbient || IsLightingMode(mode))) {
    program.SetUniformVec3("u_GlobalAmbient", ambient);
  }
  // The lighting passes get no emission, so an emissive surface's emission comes only from the
  // normal, ambient or glow pass.
  if (mode == RenderContextDrawMode::Normal || mode == RenderContextDrawMode::ShadowAmbient ||
      mode == RenderContextDrawMode::Glow) {
    if (m.emissive_texture) {
      BindOn(program, "u_EmissiveSampler", unit++, m.emissive_texture->_tex_target,
             m.emissive_texture->id);
      program.SetUniformInt("u_EmissiveUVSet", 0);
    }
    // Instanced emission colours come per instance, so the material's single factor is set only
    // when they are absent.
    if (!features.Get(HAS_INSTANCED_EMISSION_COLOR)) {
      program.SetUniformVec3("u_EmissiveFactor", m.emissive_factor);
    }
  }
}

void SetMorphUniforms(ShaderProgram& program, const std::vector<float>& morph_weights,
                      GLuint morph_texture, uint32_t morph_vertex_count) {
  for (size_t j = 0; j < morph_weights.size(); ++j) {
    // Sets one uniform per weight. The variant's WEIGHT_COUNT equals morph_weights.size(), so
    // every index written exists in the shader.
    program.SetUniformFloat(fmt::format("u_morphWeights[{}]", j), morph_weights[j]);
  }
  BindOn(program, "u_MorphTargets", kMorphTextureUnit, GL_TEXTURE_BUFFER, morph_texture);
  program.SetUniformInt("u_MorphVertexCount", static_cast<int>(morph_vertex_count));
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

void RenderContext::SetUpContext(RenderContextDrawMode& mode, const float* camera_model,
                                 const std::vector<glm::mat4>& world_matrices,
                                 const std::shared_ptr<Material>& material,
                                 const std::shared_ptr<Camera>& camera,
                                 const std::vector<MorphTarget>& morph_targets,
                                 const std::vector<float>& morph_weights) {
  const ShaderFeatureSet features =
      GetShaderFeatures(mode, world_matrices, material, morph_targets, _look.debug_view);
  // Refused before anything is compiled: a morphing variant without weights would be
  // built for a weight array of length zero.
  if (features.Get(USE_MORPHING) && morph_weights.empty()) {
    OX_EXIT("We have morph targets, but no morph weights!");
  }
  // The depth-write text has no WEIGHT_COUNT, so its weight count is forced to 0. That way one
  // depth variant serves morphing objects whatever their number of weights.
  const uint64_t weight_count =
      mode == RenderContextDrawMode::ShadowDepthWrite ? 0 : morph_weights.size();
  ShaderProgram& program =
      VariantProgram(_programs, mode, features, _lights.size(), weight_count, material);
  _current = &program;

  try {
    // The program must be in use before any uniform call, since the setters below write to the
    // bound program.
    program.Use();
    SetModelMatrix(program, features, world_matrices);
    // The depth-write pass needs only the model and shadow matrices, so it returns before touching
    // blend state, textures or the material.
    if (mode == RenderContextDrawMode::ShadowDepthWrite) {
      SetShadowDepthUniforms(program, _lights);
      return;
    }
    const Material& m = *material;
    SetBlendAndCulling(mode, m);
    // Texture units are handed out in order through this counter. The shadow map takes 0, then
    // emissive, base colour, the three IBL textures, metallic-roughness, occlusion and normal
    // follow as present, while unit 15 stays reserved for morph data.
    int unit = 0;
    BindShadowMap(program, features, _lights, _shadow_map_bound, camera, unit);
    SetCameraUniforms(program, camera_model, *camera);
    SetAmbientAndEmission(mode, features, program, m, _look.ambient, unit);
    SetMaterialUniforms(mode, features, program, material, camera, unit);
    // Lights are uploaded only for passes that shade with them; the ambient and glow passes skip
    // them.
    if (!m.unlit && (mode == RenderContextDrawMode::Normal || IsLightingMode(mode))) {
      SetLightUniforms(program, camera);
    }
    if (features.Get(USE_MORPHING)) {
      SetMorphUniforms(program, morph_weights, _morph_texture, _morph_vertex_count);
    }
  } catch (const std::exception& e) {
    // Any failure while setting uniforms dumps the variant's sources, then rethrows with the draw
    // mode's name so the caller knows which pass failed.
    const std::string message =
        fmt::format("Failed to set up {} shader: {}", GetRenderContextDrawModeString(mode), e.what());
    program.DumpSources(message);
    throw std::runtime_error(message);
  }
}

void RenderContext::SetMaterialUniforms(const RenderContextDrawMode& mode,
                                        const ShaderFeatureSet& features, ShaderProgram& program,
                                        const std::shared_ptr<Material>& material,
                                        const std::shared_ptr<Camera>& camera, int& unit) {
  // Glow reads only what SetAmbientAndEmission set, so no material uniforms are written for it.
  if (mode == RenderContextDrawMode::Glow) return;
  const Material& m = *material;
  if (features.Get(ALPHAMODE_MASK)) program.SetUniformFloat("u_AlphaCutoff", m.alpha_cutoff);
  if (!features.Get(HAS_INSTANCED_BASE_COLOR)) {
    program.SetUniformVec4("u_BaseColorFactor", m.base_color_factor);
  }
  if (m.base_color_texture) {
    BindOn(program, "u_BaseColorSampler", unit++, m.base_color_texture->_tex_target,
           m.base_color_texture->id);
    program.SetUniformInt("u_BaseColorUVSet", 0);
  }
  // Exposure is set before the unlit return, so unlit materials are exposed the same way as lit
  // ones.
  program.SetUniformFloat("u_Exposure", _look.exposure);
  if (m.unlit) return;

  if (features.Get(USE_IBL)) {
    // An IBL variant cannot run without all three environment textures; a missing one ends the
    // process rather than drawing with whatever sat on that unit.
    if (!_environment.brdf_lut) OX_EXIT("Missing brdf LUT texture!");
    BindOn(program, "u_brdfLUT", unit++, _environment.brdf_lut->_tex_target, _environment.brdf_lut->id);
    if (!_environment.env_specular) OX_EXIT("Missing env map specular!");
    BindOn(program, "u_SpecularEnvSampler", unit++, GL_TEXTURE_CUBE_MAP, _environment.env_specular->id);
    if (!BindCubeMap("u_DiffuseEnvSampler", _environment.env_diffuse, program, unit)) {
      OX_EXIT("Missing env map diffuse!");
    }
    program.SetUniformVec4("u_IBLColor", GetIBLColor());
    // The mip count comes from the specular cube's size. For example, a mipmapped 256-wide cube
    // gives 9.
    if (features.Get(USE_TEX_LOD)) program.SetUniformInt("u_MipCount", GetMipCount(*_environment.env_specular));
  }

  if (m.metallic_roughness_texture) {
    // With a metallic-roughness texture, the factors are fixed at 1, so the texture values pass
    // through unscaled.
    BindOn(program, "u_MetallicRoughnessSampler", unit++, m.metallic_roughness_texture->_tex_target,
           m.metallic_roughness_texture->id);
    program.SetUniformInt("u_MetallicRoughnessUVSet", 0);
    program.SetUniformFloat("u_RoughnessFactor", 1.0f);
    program.SetUniformFloat("u_MetallicFactor", 1.0f);
  } else if (features.Get(USE_IBL)) {
    program.SetUniformFloat("u_RoughnessFactor", m.roughness_factor);
    program.SetUniformFloat("u_MetallicFactor", m.metallic_factor);
  }

  if (features.Get(USE_PUNCTUAL) || features.Get(USE_IBL)) {
    const glm::mat4 inv = glm::inverse(camera->ModelMatrix());
    // The fourth column of the inverse camera matrix is its translation, which is passed as the
    // camera position.
    program.SetUniformVec3("u_Camera", glm::vec3(inv[3]));
  }
  if (m.occlusion_texture) {
    BindOn(program, "u_OcclusionSampler", unit++, m.occlusion_texture->_tex_target,
           m.occlusion_texture->id);
    program.SetUniformInt("u_OcclusionUVSet", 0);
    program.SetUniformFloat("u_OcclusionStrength", 1.0f);
  }
  if (m.normal_texture) {
    BindOn(program, "u_NormalSampler", unit++, m.normal_texture->_tex_target, m.normal_texture->id);
    program.SetUniformInt("u_NormalUVSet", 0);
    program.SetUniformFloat("u_NormalScale", m.normal_scale);
  }
  // The look's f0 is scaled by 0.01 before upload, so the default 0.04 reaches the shader as
  // 0.0004.
  if (features.Get(MATERIAL_METALLICROUGHNESS)) program.SetUniformFloat("u_F0", _look.f0 * 0.01f);
}

bool BindCubeMap(const std::string& sampler, const std::shared_ptr<TextureCube>& cube,
                 const ShaderProgram& program, int& unit) {
  // With no cube map, neither the binding nor the unit counter changes, so the next texture takes
  // the unit this one would have used.
  if (!cube) return false;
  BindOn(program, sampler.c_str(), unit++, GL_TEXTURE_CUBE_MAP, cube->id);
  return true;
}

void RenderContext::SetLightUniforms(ShaderProgram& program, const std::shared_ptr<Camera>& camera) {
  if (_lights.empty()) return;
  // Positions are moved by the camera's model matrix, while directions are passed unchanged.
  const glm::mat4 M = camera->ModelMatrix();
  for (size_t i = 0; i < _lights.size(); ++i) {
    const Light& l = *_lights[i];
    // The variant's LIGHT_COUNT is this list's size, so every u_Lights[i] written exists in the
    // program.
    const std::string p = "u_Lights[" + std::to_string(i);
    const glm::vec3 eye = glm::vec3(M * glm::vec4(l.position, 1.0f));
    program.SetUniformVec3(p + "].direction", l.direction);
    program.SetUniformFloat(p + "].range", l.range);
    program.SetUniformVec3(p + "].color", l.colour);
    program.SetUniformFloat(p + "].intensity", l.intensity);
    program.SetUniformVec3(p + "].position", eye);
    program.SetUniformFloat(p + "].innerConeCos", l.innerConeCos);
    program.SetUniformFloat(p + "].outerConeCos", l.outerConeCos);
    program.SetUniformInt(p + "].type", l.type);
  }
}
