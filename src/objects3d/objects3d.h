// Objects3D: one drawable 3D scene. It holds the scene records (nodes, meshes,
// primitives, materials, cameras, lights, animations), loads glTF/GLB files into them,
// offers the lookup and editing calls the scenes build with, and carries the renderer's
// per-object state (render context, glow and depth-of-field framebuffers, skybox,
// flags). GL resources shared by every instance are made with the first live object and
// released with the last.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "effects/skybox.h"
#include "objects3d/context/render_context.h"
#include "objects3d/material.h"
#include "objects3d/mesh.h"
#include "objects3d/primitive.h"
#include "objects3d/scene_data.h"

class Camera;
class FBO;
class Light;
class Music;
class Objects3D;
class ShaderProgram;
class Texture;
class TextureCube;

// How a scene wants its object drawn. Scenes fill it, UpdateSyncParameters fills most of
// it from the shared render tracks every frame, and only the draw reads it.
struct RenderSettings {
  bool lights_enabled = true;  // with shadows on, the per-light lighting passes run
  bool shadows = false;
  bool glow = false;
  int32_t glow_samples = 35;
  float glow_scale = 1.0f;
  float glow_intensity = 1.0f;
  bool light_markers = false;
  float light_marker_size = 1.0f;
  std::shared_ptr<Objects3D> marker_object;  // drawn once per light as its marker
  bool bbox_debug = false;
  bool skybox_on = false;
  glm::vec3 skybox_colour{1.0f, 1.0f, 1.0f};  // multiplies the sky's picture
  float skybox_angle = 0.0f;                   // the sky's turn about the vertical, degrees
  bool reverse_child_order = false;  // visit every node's children last to first
  LightingLook look;  // handed to the render context at the start of every draw
};

class Objects3D {
 public:
  Objects3D();
  // An empty object that then loads the file (its nodes under the master node).
  explicit Objects3D(const std::string& file);
  ~Objects3D();
  // Not copyable or movable: a copy would give the shared GL resources back early and
  // two objects would own one set of GL buffers.
  Objects3D(const Objects3D&) = delete;
  Objects3D& operator=(const Objects3D&) = delete;
  Objects3D(Objects3D&&) = delete;
  Objects3D& operator=(Objects3D&&) = delete;

  // ---- loading --------------------------------------------------------------------
  // Appends a ".gltf" or ".glb" file to the scene. group: the file's nodes hang under a
  // new node named after the file's stem, else its top-level nodes join the master node.
  // Throws std::runtime_error ("Fail during Objects3D::Load: ...") for other extensions;
  // a damaged file ends the program with a message naming it.
  bool Load(const std::string& file, bool group = false);
  void LoadGLTF(const std::string& file, bool group);
  void PostLoad();
  // Creates the glow framebuffer when glow is on and uploads every buffer of the visible
  // scene.
  void Prewarm();
  void UpdateBuffers(const std::shared_ptr<SceneNode>& node);
  void Reshape(int width, int height, float aspect);

  // ---- cameras, lights, skybox ------------------------------------------------------
  std::shared_ptr<Camera>& AddCamera();
  // The first camera (not the current one); std::out_of_range without cameras.
  std::shared_ptr<Camera>& GetCamera();
  std::shared_ptr<Light>& AddLight();
  // A fresh skybox on the shared sky cube map, switched on.
  void SetSkyBox(glm::vec3 position, float size);
  // A sky box on the given cube map instead of the shared one, switched on.
  void SetSkyBox(glm::vec3 position, float size, const std::shared_ptr<TextureCube>& cube);
  // Multiplies the master node's matrices by scale(x, y, z).
  void Scale(float x, float y, float z);
  void PrintStats(bool visible_only, uint32_t node_index, uint32_t depth);

  // ---- lookup (a miss ends the program, naming what was asked for) -------------------
  std::shared_ptr<SceneNode>& GetNode(const std::string& name);
  std::shared_ptr<SceneNode>& GetNodeByIndex(uint32_t index);
  std::unique_ptr<Mesh>& GetMesh(uint32_t index);
  std::shared_ptr<Material>& GetMaterial(const std::string& name);
  std::shared_ptr<Material>& GetMaterialByIndex(uint32_t index);
  uint32_t GetMaterialIndex(const std::string& name);
  // The one material under the node (its single mesh's single primitive, descending
  // through single children).
  std::shared_ptr<Material>& GetNodeMaterial(const SceneNode& node);
  // Axis-aligned box of the named node and what is below it (all nodes for an empty
  // name), in this object's coordinates. Starts from min 999999 / max -999999, which
  // stay when nothing with geometry is found.
  bool GetBoundingBox(const std::string& name, glm::vec3& min, glm::vec3& max);
  // The node's world matrices, one per instance, by the instancing rule of the draw
  // passes (ComposeWorldMatrices) from the root down; a non-empty `matrices` stands for
  // the parent matrices of the root.
  void GetWorldMatrices(uint32_t node_index, std::vector<glm::mat4>& matrices);

  // ---- building -----------------------------------------------------------------------
  void SetMaterial(const std::shared_ptr<Primitive>& primitive,
                   const std::shared_ptr<Material>& material);
  std::unique_ptr<Mesh>& AddMesh(const std::shared_ptr<Primitive>& primitive);
  // New node "child-<node count>" under the parent (the master node for null).
  std::shared_ptr<SceneNode>& AddNode(const std::shared_ptr<SceneNode>& parent = nullptr);
  // As AddNode, drawing `mesh`, which must be one of this object's meshes.
  std::shared_ptr<SceneNode>& AddMeshNode(const std::unique_ptr<Mesh>& mesh,
                                          const std::shared_ptr<SceneNode>& parent = nullptr);
  // Draws `child` under a new node below the master node; refuses an object that is
  // this one or already holds this one.
  std::shared_ptr<SceneNode>& AddChild(const std::shared_ptr<Objects3D>& child);

  // ---- shared resources -----------------------------------------------------------------
  static int32_t LiveInstances();  // _objects3d_instances
  // The process's shared programs (null while no object lives).
  static ShaderProgram* GlowProgram();
  static ShaderProgram* BoundingBoxProgram();
  static ShaderProgram* DofProgram();
  // The process's shared textures of the lit variants (empty while no object lives).
  static RenderEnvironment SharedEnvironment();

  // ---- drawing (src/objects3d/draw_passes.cpp, draw_sync.cpp) ---------------------------
  // One whole frame of this object into the bound framebuffer; needs a Reshape first.
  void DrawSceneGraph();
  // The lighting look of this frame from the shared render tracks.
  void UpdateSyncParameters(float scene_size, Music* music);
  // Lets go of the glow and depth-of-field pictures; the next draw that needs one makes
  // it again.
  void ReleaseScratchBuffers();

  // What the draw worked with, for callers that show or check it.
  int32_t Width() const { return width; }  // -1 until the first Reshape
  int32_t Height() const { return height; }
  float Aspect() const { return aspect; }
  // The glow pre-pass picture of the last draw with glow (null before one).
  const FBO* GlowPicture() const { return glow_fbo.get(); }
  const Effects::SkyBox& Sky() const { return skybox; }
  const RenderContext& Context() const { return render_context; }
  const glm::mat4& ScreenQuadProjection() const { return screen_quad_projection; }

  int32_t cur_cam = 0;  // the camera of scene.cameras to draw with

 private:
  // Declared before the scene data and settings, so that they go after them.
  glm::mat4 screen_quad_projection{1.0f};  // unit square, for the full-screen composites
  int32_t width = -1;
  int32_t height = -1;
  float aspect = -1.0f;
  // The glow pre-pass and the depth-of-field picture, at the picture's size, each shared
  // with every object of that size (SharedScratchFBO): both are drawn and composited
  // within one draw.
  std::shared_ptr<FBO> glow_fbo;
  std::shared_ptr<FBO> dof_fbo;
  Effects::SkyBox skybox;
  RenderContext render_context;

 public:
  SceneData scene;
  RenderSettings settings;
  std::vector<std::shared_ptr<Objects3D>> child_objects;

 private:
  void InitSharedResources();
  // Recursive traversal shared by every pass; `camera_model` is 16 floats. A node is
  // drawn with the camera at its object's cur_cam, child objects at every depth included
  // (DrawSceneGraph fills the camera lists of its own children from this one).
  static void DrawNodes(Objects3D& object, const std::shared_ptr<SceneNode>& node,
                        const float* camera_model, const std::vector<glm::mat4>& parent_matrices,
                        const RenderContextDrawMode& mode, RenderContext& context);
  void DrawMainPass();
  void DrawShadowPasses();
  void DrawLights(float marker_size);
  void DrawBoundingBox(const std::string& name);

  // The glow pre-pass: one RGBA8 picture with mipmaps; depth of field: its depth as a texture.
  static constexpr int kGlowFBO = 1, kDofFBO = 4;
  // What one DrawSceneGraph collects in its first traversal and hands to its later
  // passes. Every placement of a blended mesh or deferred node effect is kept, so a mesh
  // used by two nodes is drawn at both, in the order the traversal met them.
  struct DeferredMesh {
    Mesh* mesh;
    std::vector<glm::mat4> world_matrices;
  };
  struct DeferredEffect {
    std::shared_ptr<NodeEffects::NodeEffect> effect;
    std::vector<glm::mat4> world_matrices;
  };
  struct FrameDraws {
    std::shared_ptr<Camera> camera;  // the camera at cur_cam for the call in progress
    bool collecting = false;         // true during the first traversal
    std::vector<DeferredMesh> meshes;
    std::vector<DeferredEffect> effects;
  };
  FrameDraws _frame;

  struct Traversal;
  static void Traverse(Traversal& t, Objects3D& object, const std::shared_ptr<SceneNode>& node,
                       const std::vector<glm::mat4>& parent_matrices);
  // The camera at cur_cam; out of range is fatal ("cur_cam {} out of range ...").
  const std::shared_ptr<Camera>& CurrentCamera() const;
  void RunPass(const RenderContextDrawMode& mode, const glm::mat4& camera_model,
               bool with_deferred_meshes, bool with_deferred_effects);
  void DrawDeferredMeshes(const RenderContextDrawMode& mode, const glm::mat4& camera_model);
  void DrawDeferredEffects(const RenderContextDrawMode& mode, const glm::mat4& camera_model);
  void PrepareMarkerObject(const std::shared_ptr<Camera>& camera);
  // Whether anything the glow pre-pass draws can leave a pixel that is not black: an
  // emissive material (factor, map or per-instance colours) or a node effect, in this
  // object, its child objects or, with markers on, the marker object.
  bool HasGlowSources(size_t depth = 0) const;
  void DrawGlowPrePass(const glm::mat4& camera_model);
  // Whether the glow composite would leave every pixel as it is, from its parameters alone.
  bool GlowAddsNothing() const;
  void ComposeGlow();
  void ComposeDepthOfField(const Camera& camera);

  void UpdateBuffers(const std::shared_ptr<SceneNode>& node, size_t depth);
  bool BoundingBoxWalk(uint32_t node_index, const std::string& name, bool found,
                       glm::vec3& min, glm::vec3& max, int depth);
};

// Throws std::out_of_range("invalid vector subscript") when index is outside the list.
template <typename List>
auto& CheckedAt(List& list, size_t index) {
  if (index >= list.size()) throw std::out_of_range("invalid vector subscript");
  return list[index];
}
