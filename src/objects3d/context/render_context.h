// The draw state of the physically based renderer for one Objects3D: lighting settings,
// facts about the primitive being drawn, the lights of the pass in progress, the shared
// environment textures, and the cache of shader variants built from shader features.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class Camera;
class Light;
class Material;
class ShaderProgram;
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

// Short name ("Normal" ... "MAX"); throws std::runtime_error outside 0..6.
const char* GetRenderContextDrawModeString(const RenderContextDrawMode& mode);
// "RenderContextDrawMode::Normal" ...; "INVALID" for MAX and anything outside 0..5.
std::string GetRenderContextDrawModeName(const RenderContextDrawMode& mode);

// Each feature is one preprocessor define of a generated shader, named as the enumerator.
enum ShaderFeature : int {
  CALC_SHADOW = 0,
  DRAW_INSTANCED,
  HAS_INSTANCED_BASE_COLOR,
  HAS_INSTANCED_EMISSION_COLOR,
  DRAW_MODE_AMBIENT,
  DRAW_MODE_DEPTH_WRITE,
  DRAW_MODE_GLOW,
  DRAW_MODE_LIGHTING,
  DRAW_MODE_NORMAL,
  ALPHAMODE_MASK,
  ALPHAMODE_OPAQUE,
  DEBUG_ALPHA,
  DEBUG_BASECOLOR,
  DEBUG_EMISSIVE,
  DEBUG_F0,
  DEBUG_METALLIC,
  DEBUG_NORMAL,
  DEBUG_OCCLUSION,
  DEBUG_OUTPUT,
  DEBUG_ROUGHNESS,
  HAS_BASE_COLOR_MAP,
  HAS_DIFFUSE_MAP,
  HAS_EMISSIVE_MAP,
  HAS_METALLIC_ROUGHNESS_MAP,
  HAS_NORMAL_MAP,
  HAS_NORMALS,
  HAS_OCCLUSION_MAP,
  HAS_TANGENTS,
  HAS_UV_SET1,
  HAS_UV_SET2,
  HAS_VERTEX_COLOR_VEC3,
  HAS_VERTEX_COLOR_VEC4,
  MATERIAL_METALLICROUGHNESS,
  MATERIAL_UNLIT,
  USE_HDR,
  USE_IBL,
  USE_PUNCTUAL,
  USE_TEX_LOD,
  HAS_JOINT_SET1,
  HAS_JOINT_SET2,
  HAS_WEIGHT_SET1,
  HAS_WEIGHT_SET2,
  HAS_TARGET_NORMAL0,
  HAS_TARGET_NORMAL1,
  HAS_TARGET_NORMAL2,
  HAS_TARGET_NORMAL3,
  HAS_TARGET_POSITION0,
  HAS_TARGET_POSITION1,
  HAS_TARGET_POSITION2,
  HAS_TARGET_POSITION3,
  HAS_TARGET_POSITION4,
  HAS_TARGET_POSITION5,
  HAS_TARGET_POSITION6,
  HAS_TARGET_POSITION7,
  HAS_TARGET_TANGENT0,
  HAS_TARGET_TANGENT1,
  HAS_TARGET_TANGENT2,
  HAS_TARGET_TANGENT3,
  USE_MORPHING,
  USE_SKINNING,
  NUMBER_OF_SHADER_FEATURES,
};

// The define names indexed by feature (NUMBER_OF_SHADER_FEATURES included).
const std::array<const char*, NUMBER_OF_SHADER_FEATURES + 1>& ShaderFeatureNames();

struct ShaderFeatureSet {
  ShaderFeatureSet();
  bool Get(ShaderFeature f) const {
    auto it = flags.find(f);
    return it != flags.end() && it->second;
  }
  std::map<ShaderFeature, bool> flags;
  std::map<ShaderFeature, std::string> names;
};

// The exact identity of a variant: the 60 feature bits, the light count and the morph
// weight count (both of which size arrays in the generated text). Compared in full, so
// two different variants can never share a program.
struct ShaderVariantKey {
  uint64_t features = 0;
  uint64_t lights = 0;
  uint64_t weights = 0;
  bool operator==(const ShaderVariantKey& o) const {
    return features == o.features && lights == o.lights && weights == o.weights;
  }
};
struct ShaderVariantKeyHash {
  size_t operator()(const ShaderVariantKey& k) const;
};
// A context's programs by variant (each shared with the other contexts).
using VariantPrograms =
    std::unordered_map<ShaderVariantKey, std::shared_ptr<ShaderProgram>, ShaderVariantKeyHash>;

ShaderVariantKey MakeVariantKey(const ShaderFeatureSet& features, uint64_t light_count,
                                uint64_t weight_count);
// The compact 64-bit hash of a feature set and light count (hash_combine over the flags).
uint64_t ComputeFeatureKey(const ShaderFeatureSet& features, uint64_t light_count);

// Mip levels that "u_MipCount" announces for a cube map.
int GetMipCount(const TextureCube& cube);
int GetMipCount(bool mipmaps, int width, int height);

// Loads the shader pieces through the data-file service once per process.
class RenderContextShaderPieces {
 public:
  RenderContextShaderPieces();
  static bool Loaded();
};

inline constexpr const char* kShaderPieceFolder = "data/objects3d/shaderpieces/";

// The multi-line variant name printed at the top of every generated stage.
std::string ShaderVariantHeader(const RenderContextDrawMode& mode, const ShaderFeatureSet& features,
                                uint64_t light_count, const Material& material);

// The ShaderConstructor of a variant (pure text assembly, no GL).
class ShaderConstructor;
std::shared_ptr<ShaderConstructor> BuildVariantConstructor(const RenderContextDrawMode& mode,
                                                           const ShaderFeatureSet& features,
                                                           uint64_t light_count,
                                                           uint64_t weight_count,
                                                           const Material& material);

// Builds (compiles and links) one variant.
std::unique_ptr<ShaderProgram> GetShader(const RenderContextDrawMode& mode,
                                         const ShaderFeatureSet& features, uint64_t light_count,
                                         uint64_t weight_count,
                                         const std::shared_ptr<Material>& material);

// The process's one program of a variant, built by the first caller that needs it. The
// cache lets go of its programs in ReleaseSharedGLResources; a render context keeps the
// ones it uses until it dies, and a later caller gets a fresh build.
std::shared_ptr<ShaderProgram> SharedVariantProgram(const RenderContextDrawMode& mode,
                                                    const ShaderFeatureSet& features,
                                                    uint64_t light_count, uint64_t weight_count,
                                                    const std::shared_ptr<Material>& material);
// How many variant programs the cache holds now.
size_t SharedVariantProgramCount();

// Binds the cube map on the next unit under the sampler name; false (nothing changed)
// when there is no cube map.
bool BindCubeMap(const std::string& sampler, const std::shared_ptr<TextureCube>& cube,
                 const ShaderProgram& program, int& unit);

// Sets the texture bound to `target` on the active unit to plain (isotropic) trilinear
// filtering. On the software rasteriser the anisotropic filter that mipmapped textures
// get costs a hundred times a trilinear read or more (a sky alone took over a second per
// frame), so the renderer binds every texture it draws with this way.
void UseIsotropicFiltering(GLenum target);

// Unit of the morph-target buffer texture (kept clear of the material's units).
inline constexpr int kMorphTextureUnit = 15;

// The scene-wide lighting of a draw: what the variants read besides the material and
// the lights.
struct LightingLook {
  float exposure = 1.0f;
  float f0 = 0.04f;
  glm::vec3 ambient{0.3f, 0.3f, 0.3f};
  glm::vec4 ibl_color{1.0f, 1.0f, 1.0f, 1.0f};
  int debug_view = 8;
};

// The process's shared textures that lit variants sample, as Objects3D hands them to
// every render context it owns.
// Declared so that they are let go of in the order BRDF table, sky, specular, diffuse.
struct RenderEnvironment {
  std::shared_ptr<TextureCube> env_diffuse;
  std::shared_ptr<TextureCube> env_specular;
  std::shared_ptr<TextureCube> skybox_cube;  // held, not read by the draw
  std::shared_ptr<Texture> brdf_lut;
};

class RenderContext {
 public:
  RenderContext();
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  ShaderFeatureSet GetShaderFeatures(const RenderContextDrawMode& mode,
                                     const std::vector<glm::mat4>& world_matrices,
                                     const std::shared_ptr<Material>& material,
                                     const std::vector<MorphTarget>& morph_targets,
                                     int debug_view) const;

  void SetUpContext(RenderContextDrawMode& mode, const float* camera_model,
                    const std::vector<glm::mat4>& world_matrices,
                    const std::shared_ptr<Material>& material,
                    const std::shared_ptr<Camera>& camera,
                    const std::vector<MorphTarget>& morph_targets,
                    const std::vector<float>& morph_weights);
  void SetMaterialUniforms(const RenderContextDrawMode& mode, const ShaderFeatureSet& features,
                           ShaderProgram& program, const std::shared_ptr<Material>& material,
                           const std::shared_ptr<Camera>& camera, int& unit);
  void SetLightUniforms(ShaderProgram& program, const std::shared_ptr<Camera>& camera);

  // The primitive's morph-target buffer texture and vertex count, for the next
  // SetUpContext (set by the primitive draw with its vertex layout; 0 for none).
  void SetMorphBuffer(GLuint texture, uint32_t vertex_count) {
    _morph_texture = texture;
    _morph_vertex_count = vertex_count;
  }
  // What the primitive about to be drawn carries; set for every primitive, so that one
  // without normals does not inherit the last one's. colors_stride is 0, 3 or 4.
  void SetVertexLayout(bool has_normals, bool has_tangents, uint32_t colors_stride) {
    _has_normals = has_normals;
    _has_tangents = has_tangents;
    _colors_stride = colors_stride;
  }
  // The lights of the pass in progress (one for each shadowed pass).
  void SetLights(std::vector<std::shared_ptr<Light>> lights) { _lights = std::move(lights); }
  // The draw path refills the list every pass: these keep the list's storage.
  void ClearLights() { _lights.clear(); }
  void AddLight(const std::shared_ptr<Light>& light) { _lights.push_back(light); }
  const std::vector<std::shared_ptr<Light>>& Lights() const { return _lights; }
  // Whether the shadow pass has bound its light's shadow map on unit 0 for the lighting
  // pass that follows.
  void SetShadowMapBound(bool bound) { _shadow_map_bound = bound; }
  void SetLook(const LightingLook& look) { _look = look; }
  const LightingLook& Look() const { return _look; }
  void SetEnvironment(const RenderEnvironment& environment) { _environment = environment; }
  const RenderEnvironment& Environment() const { return _environment; }
  // Counts finished frames; world matrices and instance uploads are keyed by it.
  uint64_t FrameCounter() const { return _frame_counter; }
  void FinishFrame() { _frame_counter += 1; }

  glm::vec4 GetIBLColor() const { return _look.ibl_color; }
  // The variants this context has drawn with (shared with other contexts).
  size_t ProgramCount() const { return _programs.size(); }
  // The program SetUpContext bound last (null before the first).
  ShaderProgram* CurrentProgram() const { return _current; }

 private:
  uint64_t _frame_counter = 0;
  bool _has_normals = false;
  bool _has_tangents = false;
  uint32_t _colors_stride = 0;
  bool _shadow_map_bound = false;
  LightingLook _look;
  VariantPrograms _programs;
  std::vector<std::shared_ptr<Light>> _lights;
  RenderContextShaderPieces _shader_pieces;
  RenderEnvironment _environment;
  GLuint _morph_texture = 0;
  uint32_t _morph_vertex_count = 0;
  ShaderProgram* _current = nullptr;
};
