/*
 * Implements Objects3D's lifetime, file loading, buffer upload and the scene lookup and editing
 * calls. A file-scope count of live objects governs the GL programs and textures held in g_shared:
 * every constructor raises the count and makes whichever are missing, and the destructor that
 * takes the count from one to zero resets them all. Loading sends a glTF or GLB file through
 * GLTF_Loader into `scene`. PostLoad then sizes the light planes from the scene's bounding box,
 * turns glow on for emissive textures and prewarms every buffer with all writes masked off.
 * Lookups end the program on a miss, and graph walks are bounded by the node count so that a cycle
 * stops them. The building calls append to the scene's vectors and link nodes by index, below
 * master node 0 unless a parent is given.
 */
#include "objects3d/objects3d.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/string_cast.hpp>

#include "objects3d/gltf_loader.h"
#include "objects3d/model_path.h"
#include "util/camera/camera.h"
#include "util/fbo/fbo.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/rehearsal.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"
#include "util/texture/texturecube.h"

namespace {

// Raised by every constructor and lowered by the destructor; the destructor that lowers it from
// one releases g_shared.
int32_t g_objects3d_instances = 0;

// What every live Objects3D shares; made with the first and released with the last.
struct SharedResources {
  std::unique_ptr<ShaderProgram> glow_program;
  std::unique_ptr<ShaderProgram> bounding_box_program;
  std::unique_ptr<ShaderProgram> dof_program;
  std::shared_ptr<Texture> brdf_lut;
  std::shared_ptr<TextureCube> env_diffuse;
  std::shared_ptr<TextureCube> env_specular;
  std::shared_ptr<TextureCube> skybox_cube;
};
// Members are made only while null, so every later constructor reuses what the first one made.
SharedResources g_shared;

// The prefix of the shared sky cube map's faces, handed to TextureCube with the "png" extension.
const char* kSkyboxBase = "data/effects/skybox/spacescape_desat_nebula_complex/desat_nebula_complex_";

}  // namespace

Objects3D::Objects3D() {
  ++g_objects3d_instances;
  InitSharedResources();
}

// Delegates first, so the count and the shared resources exist before Load. If Load throws, the
// delegated constructor has already finished, so the destructor still runs and lowers the count
// again.
Objects3D::Objects3D(const std::string& file) : Objects3D() { Load(file, false); }

Objects3D::~Objects3D() {
  // `before` is the count before the decrement. Two live objects: the first destroyed sees 2 and
  // frees nothing, and the second sees 1 and resets all seven members.
  const int32_t before = g_objects3d_instances--;
  if (g_objects3d_instances < 0) {
    Log("ERROR: Negative _objects3d_instances, how on earth did that happen?");
  }
  // The programs are deleted here. Each texture is a shared_ptr, so it is freed only when no other
  // copy of it remains.
  if (before == 1) {
    LogVerbose("Cleaning up Objects3D shared resources...");
    g_shared.glow_program.reset();
    g_shared.bounding_box_program.reset();
    g_shared.dof_program.reset();
    g_shared.brdf_lut.reset();
    g_shared.env_diffuse.reset();
    g_shared.env_specular.reset();
    g_shared.skybox_cube.reset();
    LogVerbose("Objects3D shared resources cleanup done.");
  }
  // The members then go in reverse order of declaration.
}

int32_t Objects3D::LiveInstances() { return g_objects3d_instances; }
ShaderProgram* Objects3D::GlowProgram() { return g_shared.glow_program.get(); }
ShaderProgram* Objects3D::BoundingBoxProgram() { return g_shared.bounding_box_program.get(); }
ShaderProgram* Objects3D::DofProgram() { return g_shared.dof_program.get(); }
// Returns copies of the shared_ptrs; whoever keeps the result keeps those textures alive past the
// last object's reset.
RenderEnvironment Objects3D::SharedEnvironment() {
  return {.env_diffuse = g_shared.env_diffuse, .env_specular = g_shared.env_specular,
          .skybox_cube = g_shared.skybox_cube, .brdf_lut = g_shared.brdf_lut};
}

// Runs from every constructor, but only the first live object (or the first one after all were
// destroyed) compiles and loads. The environment and the quad projection are set on every object.
// That matrix maps x to 2x−1 and y to 2y−1, so (0,0) lands at (−1,−1) and (1,1) at (1,1).
void Objects3D::InitSharedResources() {
  if (!g_shared.glow_program) {
    g_shared.glow_program = std::make_unique<ShaderProgram>(
        "data/objects3d/shaders/glow.vert", "data/objects3d/shaders/glow.frag");
  }
  if (!g_shared.bounding_box_program) {
    g_shared.bounding_box_program =
        std::make_unique<ShaderProgram>(DefaultColor3DConstructor("Objects3D"));
  }
  if (!g_shared.dof_program) {
    g_shared.dof_program = std::make_unique<ShaderProgram>("data/objects3d/shaders/dof.vert",
                                                           "data/objects3d/shaders/dof.frag");
  }
  if (!g_shared.brdf_lut) {
    g_shared.brdf_lut =
        std::make_shared<Texture>("data/objects3d/textures/brdfLUT.png", false, false);
  }
  if (!g_shared.env_diffuse) {
    g_shared.env_diffuse = std::make_shared<TextureCube>(
        "data/objects3d/environments/doge2/diffuse/diffuse_", "hdr", false, false);
  }
  if (!g_shared.env_specular) {
    g_shared.env_specular = std::make_shared<TextureCube>(
        "data/effects/skybox/spacescape_desat_lightened_nebula_complex/desat_nebula_complex_",
        "png", true, false);
    // The prefiltered mip chain is built once, right after creation, because the check above skips
    // this block for every later object.
    g_shared.env_specular->create_prefiltered_mipmaps();
  }
  if (!g_shared.skybox_cube) {
    g_shared.skybox_cube = std::make_shared<TextureCube>(kSkyboxBase, "png", true, false);
  }
  render_context.SetEnvironment(SharedEnvironment());
  // Orthographic projection of the unit square: left 0, right 1, bottom 0, top 1.
  screen_quad_projection = glm::mat4(glm::vec4(2, 0, 0, 0), glm::vec4(0, 2, 0, 0),
                                     glm::vec4(0, 0, -1, 0), glm::vec4(-1, -1, 0, 1));
}

// ---- loading ----------------------------------------------------------------------------

bool Objects3D::Load(const std::string& file, bool group) {
  // Every non-fatal exception, including the unsupported-format one thrown just below, is
  // rewrapped. A ".obj" file therefore surfaces as "Fail during Objects3D::Load: 3D scene of
  // format .obj not supported, …". Failure is reported only by an exception, so a return always
  // gives true.
  try {
    const std::string extension = ModelFileExtension(file);
    if (extension == ".gltf" || extension == ".glb") {
      LoadGLTF(file, group);
    } else {
      throw std::runtime_error("3D scene of format " + extension +
                               " not supported, only .gltf/.glb supported right now");
    }
  } catch (const FatalException&) {
    throw;  // the fatal path of a test handler passes through untouched
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Fail during Objects3D::Load: ") + e.what());
  }
  return true;
}

// The loader writes straight into `scene` from its constructor. The timer spans PostLoad too, so
// the logged time includes the prewarm upload.
void Objects3D::LoadGLTF(const std::string& file, bool group) {
  LogVerbose("  Loading GLTF file {}", file);
  ElapsedTimer timer(fmt::format("  [gltf] Loading {}", file));
  GLTF_Loader loader(file, scene, group);
  PostLoad();
  timer.finish();
}

void Objects3D::PostLoad() {
  // An empty name measures the whole scene from the master node.
  glm::vec3 min, max;
  GetBoundingBox("", min, max);
  // Nothing with geometry leaves the box inverted: lights keep their planes then.
  if (min.x <= max.x && min.y <= max.y && min.z <= max.z) {
    // A box from (−1,−1,−1) to (1,1,1) has a diagonal of about 3.464, giving the lights a near
    // plane of about 0.00346 and a far plane of about 6.93.
    const float diagonal = glm::length(max - min);
    LogVerbose("    [bbox] diagonal is {}, center is {}", diagonal,
               glm::to_string((min + max) * 0.5f));
    for (auto& light : scene.lights) light->SetNearFar(diagonal * 0.001f, diagonal * 2.0f);
  }
  // Only ever switches glow on, so a flag a caller set earlier survives a scene without emissive
  // textures.
  for (const auto& material : scene.materials) {
    if (material->emissive_texture) {
      LogVerbose("  ..glow texture found, enabling glow pass");
      settings.glow = true;
      break;
    }
  }
  LogVerbose("  ..prewarming...");
  // This must follow the glow decision, because Prewarm makes the glow buffer only when
  // settings.glow is set.
  Prewarm();
  LogVerbose("  ..prewarming complete");
}

void Objects3D::Prewarm() {
  if (settings.glow && !glow_fbo) {
    // Before the first Reshape, width and height are −1, so a 512×512 buffer stands in until
    // Reshape swaps it for one at the window's size.
    glow_fbo = SharedScratchFBO(width > 0 ? width : 512, height > 0 ? height : 512, kGlowFBO);
  }
  // Guarantees that nodes[0] exists for the upload below.
  scene.EnsureMasterNode();
  // The one draw per primitive that builds its vertex array writes nothing and covers no
  // pixel: it is made in whatever viewport the loading screen left, with whatever program
  // was bound, so a whole mesh drawn there kept the rasteriser busy for nothing (most of
  // the loading, at a large window). It draws a sketch of the mesh (the same vertex format,
  // so the same fetch code) inside an empty scissor box. The state comes back however the
  // upload ends.
  struct NothingWritten {
    GLboolean color[4];
    GLboolean depth;
    GLboolean scissor;
    GLint box[4];
    // A zero-sized scissor box with the scissor test on rejects every fragment, and the colour and
    // depth masks are off as well, so the draws change no pixel.
    NothingWritten() {
      glGetBooleanv(GL_COLOR_WRITEMASK, color);
      glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
      scissor = glIsEnabled(GL_SCISSOR_TEST);
      glGetIntegerv(GL_SCISSOR_BOX, box);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glDepthMask(GL_FALSE);
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 0, 0);
    }
    ~NothingWritten() {
      glScissor(box[0], box[1], box[2], box[3]);
      // The constructor always enabled the scissor test, so it is turned off again only if it was
      // off before.
      if (!scissor) glDisable(GL_SCISSOR_TEST);
      glColorMask(color[0], color[1], color[2], color[3]);
      glDepthMask(depth);
    }
  } nothing_written;
  const SketchDraws sketch;
  UpdateBuffers(scene.nodes[0]);
}

void Objects3D::UpdateBuffers(const std::shared_ptr<SceneNode>& node) { UpdateBuffers(node, 0); }

// Children are visited first, and only below enabled nodes. An enabled but invisible node still
// passes through to its children while its own meshes are skipped. A primitive reached from two
// nodes is uploaded and drawn for each of them. With 5 nodes, a depth of 6 can only come from
// revisiting a node.
void Objects3D::UpdateBuffers(const std::shared_ptr<SceneNode>& node, size_t depth) {
  // Deeper than the node count: a child list leads back up the graph.
  if (depth > scene.nodes.size()) OX_EXITF("Scene graph loops back on itself at node {}", node->name);
  if (node->enabled) {
    for (uint32_t child : node->children) UpdateBuffers(CheckedAt(scene.nodes, child), depth + 1);
  }
  if (!node->visible || !node->enabled) return;
  for (uint32_t mesh_index : node->meshes) {
    const auto& mesh = CheckedAt(scene.meshes, mesh_index);
    if (!mesh->enabled) continue;
    for (const auto& primitive : mesh->primitives) {
      // Uploads are done here, at load time, so a failure is fatal rather than a missing mesh in a
      // later frame.
      if (!primitive->UpdateBuffers()) OX_EXIT("Failed to update buffer objects!");
      primitive->attributes.Draw(primitive->mode);
    }
  }
}

void Objects3D::Reshape(int new_width, int new_height, float new_aspect) {
  // Scenes reshape while the composition buffer is bound.
  const KeepFramebufferBinding keep;
  std::vector<Objects3D*> seen;
  // Walks this object, then its marker object, then that object's marker, and so on, so every
  // marker shares the window's size.
  for (Objects3D* object = this; object != nullptr; object = object->settings.marker_object.get()) {
    // With A's marker B and B's marker A, the walk visits A, then B, then meets A again and stops.
    if (std::find(seen.begin(), seen.end(), object) != seen.end()) break;  // a marker loop
    seen.push_back(object);
    object->aspect = new_aspect;
    object->width = new_width;
    object->height = new_height;
    // The size is still recorded, but the buffers keep their old size while either side is below
    // 2.
    if (new_width < 2 || new_height < 2) continue;  // a minimised window keeps its buffers
    // Only buffers that already exist are replaced; a null one stays null until a draw needs it.
    if (object->glow_fbo) object->glow_fbo = SharedScratchFBO(new_width, new_height, kGlowFBO);
    if (object->dof_fbo) object->dof_fbo = SharedScratchFBO(new_width, new_height, kDofFBO);
  }
}

void Objects3D::ReleaseScratchBuffers() {
  // This drops only this object's reference. A buffer shared with another object of the same size
  // lives on in that object.
  glow_fbo.reset();
  dof_fbo.reset();
}

// ---- cameras, lights, skybox ------------------------------------------------------------

std::shared_ptr<Camera>& Objects3D::AddCamera() {
  // The returned reference points into the vector, so it holds only until the next AddCamera
  // reallocates it.
  scene.cameras.push_back(std::make_shared<Camera>());
  return scene.cameras.back();
}

std::shared_ptr<Camera>& Objects3D::GetCamera() { return CheckedAt(scene.cameras, 0); }

std::shared_ptr<Light>& Objects3D::AddLight() {
  scene.lights.push_back(std::make_shared<Light>());
  return scene.lights.back();
}

void Objects3D::SetSkyBox(glm::vec3 position, float size) {
  // Every sky of the show is the same six pictures: one cube map serves them all rather
  // than a decode, upload and mip chain of its own for each scene (nothing writes to it).
  SetSkyBox(position, size, g_shared.skybox_cube);
}

void Objects3D::SetSkyBox(glm::vec3 position, float size, const std::shared_ptr<TextureCube>& cube) {
  // The reset must come first: the settings copy the reset skybox's colour and angle, not the
  // previous sky's.
  skybox.reset();
  // A fresh sky: untinted and unturned until the scene or the tracks say otherwise.
  settings.skybox_colour = skybox.colour;
  settings.skybox_angle = skybox.angle;
  skybox.init(position, size, cube);
  settings.skybox_on = true;
}

void Objects3D::Scale(float x, float y, float z) {
  scene.EnsureMasterNode();
  // Post-multiplying applies the scale in the master node's local space, before each of its
  // placements. With a placement of translate(5,0,0) and a scale of 2, the point (1,0,0) goes to
  // (2,0,0) and then to (7,0,0); the translation itself is not scaled.
  const glm::mat4 s = glm::scale(glm::mat4(1.0f), glm::vec3(x, y, z));
  for (glm::mat4& m : scene.nodes[0]->matrices) m = m * s;
}

void Objects3D::PrintStats(bool visible_only, uint32_t node_index, uint32_t depth) {
  if (depth == 0) {
    LogVerbose("Objects3D stats:");
    LogVerbose("  {} nodes", scene.nodes.size());
    LogVerbose("  {} meshes", scene.meshes.size());
    LogVerbose("  {} primitives", scene.primitives.size());
    LogVerbose("  {} materials", scene.materials.size());
    LogVerbose("Nodes:");
  }
  // Stops on a bad index, or when the depth passes the node count, which only a loop can reach.
  if (node_index >= scene.nodes.size() || depth > scene.nodes.size()) return;
  const auto& node = scene.nodes[node_index];
  // With visible_only, a disabled node hides its whole subtree, while an invisible but enabled
  // node is not printed and its children still are.
  if (visible_only && !node->enabled) return;
  if (!visible_only || node->visible) {
    // "{:{}}" pads an empty string to `depth` characters, indenting each node one space per level.
    LogVerbose("{:{}}{}", "", depth, fmt::format("{}: {}", node->index, node->name));
  }
  for (uint32_t child : node->children) PrintStats(visible_only, child, depth + 1);
}

// ---- lookup -------------------------------------------------------------------------------

std::shared_ptr<SceneNode>& Objects3D::GetNode(const std::string& name) {
  scene.EnsureMasterNode();
  // An empty name yields the master node. Otherwise this object's nodes are searched first and
  // then each child object's, and the first name match wins.
  if (name.empty()) return scene.nodes[0];
  for (auto& node : scene.nodes) {
    if (node->name == name) return node;
  }
  for (auto& child : child_objects) {
    for (auto& node : child->scene.nodes) {
      if (node->name == name) return node;
    }
  }
  OX_EXITF("Couldn't find node {}", name);
}

std::shared_ptr<SceneNode>& Objects3D::GetNodeByIndex(uint32_t index) {
  // Index lookups end the program on an out-of-range index instead of throwing.
  if (index >= scene.nodes.size()) OX_EXIT("Assert failed");
  return scene.nodes[index];
}

std::unique_ptr<Mesh>& Objects3D::GetMesh(uint32_t index) {
  if (index >= scene.meshes.size()) OX_EXIT("Assert failed");
  return scene.meshes[index];
}

std::shared_ptr<Material>& Objects3D::GetMaterial(const std::string& name) {
  for (auto& material : scene.materials) {
    if (material->name == name) return material;
  }
  OX_EXITF("Couldn't find material {}", name);
}

std::shared_ptr<Material>& Objects3D::GetMaterialByIndex(uint32_t index) {
  if (index >= scene.materials.size()) OX_EXIT("Assert failed");
  return scene.materials[index];
}

uint32_t Objects3D::GetMaterialIndex(const std::string& name) {
  for (size_t i = 0; i < scene.materials.size(); ++i) {
    // Returns the first material with that name, so a duplicate name always resolves to the
    // earlier index.
    if (scene.materials[i]->name == name) return static_cast<uint32_t>(i);
  }
  OX_EXITF("Couldn't find material {}", name);
}

std::shared_ptr<Material>& Objects3D::GetNodeMaterial(const SceneNode& start) {
  const SceneNode* node = &start;
  // Each step goes one level down, so a walk longer than the node count is a loop.
  for (size_t steps = 0; steps <= scene.nodes.size(); ++steps) {
    // Each step either answers from the node's single mesh or descends into its single child; any
    // other shape is fatal.
    if (node->meshes.size() > 1) OX_EXIT("Multiple objects, ambiguous which material is desired");
    if (node->meshes.size() == 1) {
      const auto& mesh = CheckedAt(scene.meshes, node->meshes[0]);
      if (mesh->primitives.size() != 1) {
        OX_EXITF("Unexpected number of primitives in mesh: {}", mesh->primitives.size());
      }
      // Only a non-negative material index is accepted; a negative one is fatal.
      const int32_t index = mesh->primitives[0]->materialIndex;
      if (index < 0) OX_EXIT("Assert failed");
      return GetMaterialByIndex(static_cast<uint32_t>(index));
    }
    if (node->children.empty()) OX_EXIT("No objects, no children, cannot find applicable material");
    if (node->children.size() > 1) {
      PrintStats(false, 0, 0);
      OX_EXITF("No objects, multiple children, ambiguous which material is desired from node {}",
               node->name);
    }
    node = CheckedAt(scene.nodes, node->children[0]).get();
  }
  // Reached only after more steps than there are nodes, which only a cycle allows.
  OX_EXITF("Node {} is its own ancestor", start.name);
}

void Objects3D::GetWorldMatrices(uint32_t node_index, std::vector<glm::mat4>& matrices) {
  if (scene.nodes.empty()) OX_EXIT("Assert failed");
  const auto& node = CheckedAt(scene.nodes, node_index);
  // When the node itself has no matrices, `matrices` is returned exactly as the caller passed it.
  if (node->matrices.empty()) return;
  std::vector<const SceneNode*> chain;
  for (const SceneNode* n = node.get();;) {
    if (chain.size() > scene.nodes.size()) OX_EXITF("Node {} is its own ancestor", node->name);
    if (n->matrices.empty()) {
      // An ancestor without placements places nothing below it.
      matrices.clear();
      return;
    }
    // The chain runs from the node up to the root. For node 3 with parent 1, whose parent is 0, it
    // is [3,1,0], and composing it in reverse applies 0, then 1, then 3.
    chain.push_back(n);
    if (n->parent < 0) break;
    n = CheckedAt(scene.nodes, static_cast<size_t>(n->parent)).get();
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    matrices = ComposeWorldMatrices(matrices, (*it)->matrices);
  }
}

bool Objects3D::GetBoundingBox(const std::string& name, glm::vec3& min, glm::vec3& max) {
  min = glm::vec3(999999.0f);
  max = glm::vec3(-999999.0f);
  scene.EnsureMasterNode();
  // An empty name starts the walk with found set, so every node counts. A named search fails only
  // if that name is met nowhere in this object's own graph.
  if (!BoundingBoxWalk(0, name, name.empty(), min, max, 0)) {
    OX_EXITF("Couldn't find node {}", name);
  }
  return true;
}

bool Objects3D::BoundingBoxWalk(uint32_t node_index, const std::string& name, bool found,
                                glm::vec3& min, glm::vec3& max, int depth) {
  // A graph that loops back on itself would never end: the walk is bounded by the number
  // of nodes of the objects involved.
  if (depth > static_cast<int>(scene.nodes.size()) + 1024) {
    OX_EXIT("Scene graph loops back on itself (bbox_internal)");
  }
  const auto& node = CheckedAt(scene.nodes, node_index);
  // `found` is passed down by value, so a match widens the box with that node's whole subtree but
  // not with its later siblings. The children are walked even when the node's own geometry is
  // skipped.
  if (node->visible && node->enabled && (found || node->name == name)) {
    found = true;
    std::vector<glm::mat4> world;
    GetWorldMatrices(node_index, world);
    for (uint32_t mesh_index : node->meshes) {
      const auto& mesh = CheckedAt(scene.meshes, mesh_index);
      for (const auto& primitive : mesh->primitives) {
        // A primitive without indices adds nothing; AddMesh fills in sequential indices for
        // exactly this reason.
        if (primitive->indices.empty()) continue;
        if (primitive->positionComponents != 3) {
          OX_EXIT("Vertices stride is not 3!? (bbox_internal)");
        }
        const uint32_t vertex_count = primitive->VertexCount();
        const float* p = primitive->positions.data();
        for (uint32_t index : primitive->indices) {
          if (index >= vertex_count) {
            OX_EXITF("Index {} past the {} vertices of primitive {} (bbox_internal)", index,
                     vertex_count, primitive->name);
          }
          // Positions are packed three floats per vertex, so index 4 reads p[12], p[13] and p[14].
          const glm::vec4 v(p[index * 3], p[index * 3 + 1], p[index * 3 + 2], 1.0f);
          // Every instance matrix adds its own transformed copy of the point; a node with no world
          // matrices adds nothing.
          for (const glm::mat4& m : world) {
            const glm::vec3 t = glm::vec3(m * v);
            min = glm::min(min, t);
            max = glm::max(max, t);
          }
        }
      }
    }
  }
  bool result = found;
  for (uint32_t child : node->children) {
    if (BoundingBoxWalk(child, name, found, min, max, depth + 1)) result = true;
  }
  for (int32_t child_index : node->child_objects) {
    // A negative index is rejected with the same exception and message that CheckedAt gives.
    if (child_index < 0) throw std::out_of_range("invalid vector subscript");
    auto& child = CheckedAt(child_objects, static_cast<size_t>(child_index));
    child->scene.EnsureMasterNode();
    child->BoundingBoxWalk(0, name, found, min, max, depth + 1);
  }
  return result;
}

// ---- building -------------------------------------------------------------------------------

void Objects3D::SetMaterial(const std::shared_ptr<Primitive>& primitive,
                            const std::shared_ptr<Material>& material) {
  // Materials are matched by pointer, not by name. With materials [A, B], setting B gives index 1,
  // and a new C is appended at index 2.
  auto it = std::find(scene.materials.begin(), scene.materials.end(), material);
  if (it != scene.materials.end()) {
    primitive->materialIndex = static_cast<int32_t>(it - scene.materials.begin());
  } else {
    primitive->materialIndex = static_cast<int32_t>(scene.materials.size());
    scene.materials.push_back(material);
  }
  primitive->material = material;
}

std::unique_ptr<Mesh>& Objects3D::AddMesh(const std::shared_ptr<Primitive>& primitive) {
  auto& mesh = scene.AddMesh();
  auto it = std::find(scene.primitives.begin(), scene.primitives.end(), primitive);
  const uint32_t index = static_cast<uint32_t>(
      it != scene.primitives.end() ? it - scene.primitives.begin() : scene.primitives.size());
  mesh->AddPrimitive(index, primitive);
  // Gives a primitive with positions an index list 0…n−1 (4 vertices give 0,1,2,3) appended to any
  // it has, and marks it dirty so the next UpdateBuffers uploads it.
  if (primitive->positionComponents != 0) {
    const uint32_t count = primitive->VertexCount();
    primitive->indices.reserve(primitive->indices.size() + count);
    for (uint32_t i = 0; i < count; ++i) primitive->indices.push_back(i);
    primitive->indicesDirty = true;
  }
  return mesh;
}

std::shared_ptr<SceneNode>& Objects3D::AddNode(const std::shared_ptr<SceneNode>& parent) {
  scene.EnsureMasterNode();
  const uint32_t parent_index = parent ? parent->index : 0;
  // A given parent must be the very node stored at its own index in this object; null means the
  // master node.
  if (parent && (parent_index >= scene.nodes.size() || scene.nodes[parent_index] != parent)) {
    OX_EXITF("AddNode: parent node {} is not a node of this object", parent->name);
  }
  // The name uses the node count before the add: a scene with 3 nodes names the new one "child-3".
  auto& node = scene.AddNode(fmt::format("child-{}", scene.nodes.size()),
                             static_cast<int32_t>(parent_index));
  scene.nodes[parent_index]->children.push_back(node->index);
  return node;
}

std::shared_ptr<SceneNode>& Objects3D::AddMeshNode(const std::unique_ptr<Mesh>& mesh,
                                                   const std::shared_ptr<SceneNode>& parent) {
  // The mesh is found by pointer. If it is not one of this object's meshes, a new empty mesh is
  // appended, and the node draws that mesh instead of the one given.
  size_t mesh_index = scene.meshes.size();
  for (size_t i = 0; i < scene.meshes.size(); ++i) {
    if (scene.meshes[i].get() == mesh.get()) {
      mesh_index = i;
      break;
    }
  }
  if (mesh_index == scene.meshes.size()) {
    scene.AddMesh();
    LogVerbose("Object not found, adding new at id {}", mesh_index);
  }
  auto& node = AddNode(parent);
  node->meshes.push_back(static_cast<uint32_t>(mesh_index));
  return node;
}

namespace {
// Whether `target` is `object` or drawn somewhere below it as a child object.
bool ContainsObject(const Objects3D& object, const Objects3D* target, size_t depth) {
  if (&object == target) return true;
  // Treating a chain deeper than 64 as a containment makes AddChild refuse it rather than recurse
  // on.
  if (depth > 64) return true;  // deeper than any scene builds: treat as a loop
  for (const auto& child : object.child_objects) {
    if (child && ContainsObject(*child, target, depth + 1)) return true;
  }
  return false;
}
}  // namespace

std::shared_ptr<SceneNode>& Objects3D::AddChild(const std::shared_ptr<Objects3D>& child) {
  if (!child) OX_EXIT("AddChild: no object given");
  // After A.AddChild(B), a later B.AddChild(A) finds B among A's children and is refused, so no
  // object can draw itself.
  if (ContainsObject(*child, this, 0)) {
    OX_EXIT("AddChild: the object would be drawn inside itself");
  }
  child_objects.push_back(child);
  auto& node = AddNode(nullptr);
  // The node names its object by position in child_objects, the index BoundingBoxWalk reads back.
  node->child_objects.push_back(static_cast<int32_t>(child_objects.size() - 1));
  return node;
}
