// The draw passes of Objects3D: skybox, glow pre-pass, plain or shadowed lighting, light
// markers, debug box, and the glow and depth-of-field composites.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "objects3d/node_effects/node_effect.h"
#include "objects3d/objects3d.h"
#include "util/camera/camera.h"
#include "util/easydraw/easydraw.h"
#include "util/fbo/fbo.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/shaderprogram/shaderprogram.h"

// State shared by one recursive walk. It holds the root whose _frame collects the deferred draws,
// the camera matrix and mode fixed for the whole pass, and the camera that is swapped in and out
// while the walk descends into child objects.
struct Objects3D::Traversal {
  Objects3D& root;  // the object the pass draws; collects the deferred draws
  // The camera's model matrix as 16 column-major floats. It is handed unchanged to every mesh
  // draw, and rebuilt with make_mat4 for every immediate effect draw.
  const float* camera_model;
  const RenderContextDrawMode& mode;
  RenderContext& context;
  std::shared_ptr<Camera> camera;  // of the object whose nodes are being visited
};

// Exits the program instead of returning a bad slot. With two cameras, a cur_cam of -1 or 2 ends
// the run, so every caller that goes on to dereference the result has an index inside the list.
const std::shared_ptr<Camera>& Objects3D::CurrentCamera() const {
  if (cur_cam < 0 || static_cast<size_t>(cur_cam) >= scene.cameras.size()) {
    OX_EXITF("cur_cam {} out of range for {} cameras!", cur_cam, scene.cameras.size());
  }
  return scene.cameras[static_cast<size_t>(cur_cam)];
}

// Starts one walk at the given node. The camera comes from the object being drawn, not from the
// caller, so a marker or child object drawn on its own uses the camera at its own cur_cam.
void Objects3D::DrawNodes(Objects3D& object, const std::shared_ptr<SceneNode>& node,
                          const float* camera_model, const std::vector<glm::mat4>& parent_matrices,
                          const RenderContextDrawMode& mode, RenderContext& context) {
  Traversal t{object, camera_model, mode, context, object.CurrentCamera()};
  Traverse(t, object, node, parent_matrices);
}

// Depth-first, in this order: children, then this node's meshes, then its child objects, then its
// node effects. Opaque meshes and immediate effects draw as they are met. Blended meshes and
// deferred effects are only recorded, and only while the root is collecting.
void Objects3D::Traverse(Traversal& t, Objects3D& object, const std::shared_ptr<SceneNode>& node,
                         const std::vector<glm::mat4>& parent_matrices) {
  SceneNode& n = *node;
  if (n.matrices.empty()) {
    // A node without placements (an empty instance list) is not in the picture, nor is
    // anything below it, in any pass.
    n.world_matrices.clear();
    // An empty node still gets this frame's stamp, so its cleared world matrices count as current
    // for this frame.
    n.world_matrix_stamp = static_cast<int64_t>(t.context.FrameCounter());
    return;
  }
  // Computed on every visit: a node reached twice in one frame (a shared child object, a
  // cached model in two scenes) is placed by each of its parents.
  n.world_matrices = ComposeWorldMatrices(parent_matrices, n.matrices);
  n.world_matrix_stamp = static_cast<int64_t>(t.context.FrameCounter());
  if (!n.enabled) return;

  // Each child is placed by this node's freshly composed world matrices, and its index is checked
  // against the drawn object's node list.
  const auto visit_child = [&](uint32_t index) {
    Traverse(t, object, CheckedAt(object.scene.nodes, index), n.world_matrices);
  };
  // Only the order in which siblings are visited changes, and with it the draw order. Which nodes
  // are drawn stays the same.
  if (object.settings.reverse_child_order) {
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) visit_child(*it);
  } else {
    for (uint32_t index : n.children) visit_child(index);
  }
  // An invisible node's children were already visited and drawn above. Only its own meshes, child
  // objects and effects are left out.
  if (!n.visible) return;

  RenderContextDrawMode mode = t.mode;
  for (uint32_t mesh_index : n.meshes) {
    Mesh& mesh = *CheckedAt(object.scene.meshes, mesh_index);
    // A mesh counts as blended only when it has exactly one primitive and that primitive's
    // material uses AlphaModeBlend. A mesh with two primitives, even if both blend, is drawn at
    // once like an opaque one.
    const bool blended = mesh.primitives.size() == 1 && mesh.primitives[0]->material &&
                         mesh.primitives[0]->material->alpha_mode == AlphaModeBlend;
    if (blended) {
      // Recorded only during the frame's first walk, because RunPass clears collecting after it.
      // In later walks of the frame the mesh is skipped here, and the list built by the first walk
      // is drawn instead, with the world matrices copied then.
      if (t.root._frame.collecting) t.root._frame.meshes.push_back({&mesh, n.world_matrices});
      continue;
    }
    mesh.Draw(t.context, mode, t.camera_model, n.world_matrices, t.camera, n.morph_weights);
  }
  for (int32_t child_index : n.child_objects) {
    // A negative index throws here rather than being turned into a huge size_t.
    if (child_index < 0) throw std::out_of_range("invalid vector subscript");
    Objects3D& child = *CheckedAt(object.child_objects, static_cast<size_t>(child_index));
    // Makes sure that nodes[0] exists before the child object's walk starts from it.
    child.scene.EnsureMasterNode();
    // Every child object, at any depth, picks its camera by its own cur_cam. The draw
    // fills only the lists of the drawn object's own children; a deeper one draws with the
    // cameras it was given, and without one at its cur_cam it is refused like the root.
    std::shared_ptr<Camera> caller_camera = t.camera;
    t.camera = child.CurrentCamera();
    Traverse(t, child, child.scene.nodes[0], n.world_matrices);
    // The caller's camera is restored, so that this node's later child objects and its node
    // effects draw with it again.
    t.camera = std::move(caller_camera);
  }
  for (const auto& effect : n.node_effects) {
    if (!effect) continue;
    // A deferred effect is stored with a copy of this node's world matrices and drawn later by
    // DrawDeferredEffects with _frame.camera. Any other effect draws now, with the camera of the
    // object being visited.
    if (effect->IsDeferred()) {
      if (t.root._frame.collecting) t.root._frame.effects.push_back({effect, n.world_matrices});
    } else {
      // What an effect draws into a shadow map cannot be bounded here.
      if (t.mode == RenderContextDrawMode::ShadowDepthWrite && t.context.Lights().size() == 1) {
        // Only when a shadow map is being written with exactly one light active, an immediate
        // effect is reported to that light as a caster, using an identity matrix, a zero vector
        // and -1.
        t.context.Lights()[0]->NoteShadowCaster(glm::mat4(1.0f), glm::vec3(0.0f), -1.0f);
      }
      effect->Draw(t.context, t.mode, glm::make_mat4(t.camera_model), n.world_matrices, t.camera);
    }
  }
}

// Draws the blended meshes collected during the frame's first walk. It uses the world matrices
// recorded then and _frame.camera, even for meshes that came from child objects, and it runs only
// after the pass's walk has drawn everything else.
void Objects3D::DrawDeferredMeshes(const RenderContextDrawMode& mode, const glm::mat4& camera_model) {
  RenderContextDrawMode m = mode;
  // Drawn without morph weights, like every deferred draw.
  static const std::vector<float> kNoWeights;
  for (const DeferredMesh& d : _frame.meshes) {
    d.mesh->Draw(render_context, m, glm::value_ptr(camera_model), d.world_matrices, _frame.camera,
                 kNoWeights);
  }
}

// Draws the deferred effects collected during the first walk, with their recorded matrices and
// _frame.camera, in the mode the caller asks for.
void Objects3D::DrawDeferredEffects(const RenderContextDrawMode& mode, const glm::mat4& camera_model) {
  for (const DeferredEffect& d : _frame.effects) {
    d.effect->Draw(render_context, mode, camera_model, d.world_matrices, _frame.camera);
  }
}

// Walks the whole graph from the master node with no parent matrices, then ends collecting, so
// later passes of the frame reuse the lists. The two flags let a pass leave out the deferred
// lists: the shadow depth pass drops both, and each lighting pass drops the effects.
void Objects3D::RunPass(const RenderContextDrawMode& mode, const glm::mat4& camera_model,
                        bool with_deferred_meshes, bool with_deferred_effects) {
  scene.EnsureMasterNode();
  static const std::vector<glm::mat4> kNoParents;
  DrawNodes(*this, scene.nodes[0], glm::value_ptr(camera_model), kNoParents, mode, render_context);
  _frame.collecting = false;
  if (with_deferred_meshes) DrawDeferredMeshes(mode, camera_model);
  if (with_deferred_effects) DrawDeferredEffects(mode, camera_model);
}

// Prepares the marker object to draw unlit, without glow or shadows, through the given camera. The
// camera is placed in slot 0, and any further cameras the marker holds stay as they are.
void Objects3D::PrepareMarkerObject(const std::shared_ptr<Camera>& camera) {
  Objects3D& marker = *settings.marker_object;
  marker.settings.glow = false;
  marker.settings.lights_enabled = false;
  marker.settings.shadows = false;
  // The shadows setting was switched off just above, so this marks every light of the marker as
  // not casting shadows.
  for (auto& light : marker.scene.lights) light->castShadows = marker.settings.shadows;
  if (marker.scene.cameras.empty()) {
    marker.scene.cameras.push_back(camera);
  } else {
    marker.scene.cameras[0] = camera;
  }
  marker.cur_cam = marker.scene.cameras.empty() ? -1 : 0;
  marker.scene.EnsureMasterNode();
}

// Answers true at the first emissive factor, emissive texture, per-instance emission colour list
// or node effect it finds, here or in a child object. The marker object is also asked when markers
// are on. Self-references are skipped, and past 64 levels the answer is true, so the glow pass
// runs rather than being left out on a guess.
bool Objects3D::HasGlowSources(size_t depth) const {
  if (depth > 64) return true;  // deeper than any scene builds: do not guess
  for (const auto& mesh : scene.meshes) {
    if (!mesh) continue;
    for (const auto& primitive : mesh->primitives) {
      const Material* m = primitive ? primitive->material.get() : nullptr;
      if (!m) continue;
      if (m->emissive_factor != glm::vec3(0.0f) || m->emissive_texture ||
          !m->instance_emission_colors.empty()) {
        return true;
      }
    }
  }
  for (const auto& node : scene.nodes) {
    if (node && !node->node_effects.empty()) return true;
  }
  for (const auto& child : child_objects) {
    if (child && child.get() != this && child->HasGlowSources(depth + 1)) return true;
  }
  return settings.light_markers && settings.marker_object && settings.marker_object.get() != this &&
         settings.marker_object->HasGlowSources(depth + 1);
}

void Objects3D::DrawSceneGraph() {
  // width and height come from reshaping; a size of zero ends the run.
  if (width < 1 || height < 1) {
    OX_EXITF("DrawSceneGraph on scene {} called without reshaping!", static_cast<const void*>(this));
  }
  render_context.SetLook(settings.look);
  // The per-frame state is reset before the early return for an empty scene, so no lights or
  // deferred draws are left over from an earlier frame.
  render_context.SetShadowMapBound(false);
  render_context.ClearLights();
  _frame.meshes.clear();
  _frame.effects.clear();
  if (scene.nodes.empty()) return;

  // Every frame each child object receives copies of the root's light and camera lists. The
  // elements are shared pointers, so a child's cur_cam indexes the root's cameras.
  for (auto& child : child_objects) {
    if (!child || child.get() == this) continue;
    child->scene.lights = scene.lights;
    child->scene.cameras = scene.cameras;
  }
  const std::shared_ptr<Camera> camera = CurrentCamera();
  _frame.camera = camera;
  _frame.collecting = true;

  // With focus on, everything from the skybox to the glow composite is drawn into dof_fbo.
  // ComposeDepthOfField then unbinds it and blends the result into the framebuffer that was bound
  // before.
  if (camera->focusEnable) {
    if (!dof_fbo) {
      const KeepFramebufferBinding keep;  // drawn inside the caller's framebuffer
      dof_fbo = SharedScratchFBO(width, height, kDofFBO);
    }
    dof_fbo->bind(true);
  }
  if (settings.skybox_on && skybox.initialised) {
    skybox.colour = settings.skybox_colour;
    skybox.angle = settings.skybox_angle;
    skybox.setCamera(camera, width, height, aspect);
    skybox.render(0.0);
  }
  // The camera is reshaped after the skybox has taken it, and the model matrix M is read only
  // after that.
  camera->Reshape(width, height, aspect);
  const glm::mat4 M = camera->ModelMatrix();

  // Without anything that emits light the pre-pass would fill the glow buffer with
  // black and the composite would add zero to every pixel: both are left out.
  const bool glow_pass = settings.glow && HasGlowSources();
  if (settings.glow) glClearColor(0.0f, 0.0f, 0.0f, 1.0f);  // left so by the pre-pass, run or not
  if (glow_pass) DrawGlowPrePass(M);

  // Shadowed lighting needs at least one light; with none, the single main pass is used instead.
  if (settings.shadows && !scene.lights.empty()) {
    DrawShadowPasses();
  } else {
    DrawMainPass();
  }
  if (settings.light_markers) DrawLights(settings.light_marker_size);
  if (settings.bbox_debug) DrawBoundingBox("");

  // The composite is skipped when no pre-pass ran, when the glow program is missing, or when its
  // settings could not change a pixel.
  if (glow_pass && glow_fbo && GlowProgram() && !GlowAddsNothing()) ComposeGlow();
  if (camera->focusEnable && dof_fbo && DofProgram()) ComposeDepthOfField(*camera);

  // The frame's camera is not held past the frame.
  _frame.camera.reset();
  render_context.FinishFrame();
}

// Draws the whole scene in Glow mode into glow_fbo. Being the frame's first RunPass, this call
// also collects the deferred lists that the later passes draw. Light markers are drawn here too,
// one for each light in the list, so they can glow.
void Objects3D::DrawGlowPrePass(const glm::mat4& camera_model) {
  if (!glow_fbo) {
    // Made inside the caller's framebuffer, which the pre-pass must return to.
    const KeepFramebufferBinding keep;
    glow_fbo = SharedScratchFBO(width, height, kGlowFBO);
  }
  glow_fbo->bind(true);
  render_context.ClearLights();
  RunPass(RenderContextDrawMode::Glow, camera_model, true, true);
  if (settings.light_markers && settings.marker_object) {
    PrepareMarkerObject(_frame.camera);
    SceneNode& master = *settings.marker_object->scene.nodes[0];
    static const std::vector<glm::mat4> kNoParents;
    for (const auto& light : scene.lights) {
      // The saved placement is put back after each light, so translations never add up. With
      // lights at (1,0,0) and then (0,2,0), the second marker is placed by saved·translate(0,2,0),
      // not by (1,2,0).
      const glm::mat4 saved = master.matrices[0];
      master.matrices[0] = saved * glm::translate(glm::mat4(1.0f), light->position);
      DrawNodes(*settings.marker_object, settings.marker_object->scene.nodes[0], glm::value_ptr(camera_model),
                kNoParents, RenderContextDrawMode::Glow, render_context);
      master.matrices[0] = saved;
    }
  }
  glow_fbo->unbind();
}

// Mirrors the glow program's no-effect cases. The radius is max(scale,0)·buffer height·0.02: a
// scale of 1.5 with a 1080-pixel buffer gives 32.4, and a scale of 0 gives 0. A non-finite radius
// or intensity answers false, so the composite still runs.
bool Objects3D::GlowAddsNothing() const {
  // The glow program's own shortcuts, worked out the same way: no taps, no disc or no
  // strength leave every pixel alone. Whether the pre-pass drew anything is not asked of
  // the buffer: reading it back would make the frame wait for the rasteriser.
  const int32_t samples = std::clamp(settings.glow_samples, 0, 256);
  const float radius = std::max(settings.glow_scale, 0.0f) * static_cast<float>(glow_fbo->height) * 0.02f;
  if (!std::isfinite(radius) || !std::isfinite(settings.glow_intensity)) return false;
  return samples == 0 || radius <= 0.0f || settings.glow_intensity <= 0.0f;
}

void Objects3D::ComposeGlow() {
  // The glow program spreads the pre-pass picture and adds it on top of the frame.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  ShaderProgram& p = *GlowProgram();
  p.Use();
  p.SetUniformMat4("ProjectionMatrix", glm::value_ptr(screen_quad_projection));
  p.SetUniformInt("u_Texture", 0);
  p.SetUniformInt("u_GlowSamples", settings.glow_samples);
  p.SetUniformFloat("u_GlowScale", settings.glow_scale);
  p.SetUniformFloat("u_GlowIntensity", settings.glow_intensity);
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glow_fbo->bind_texture(0);
  UseIsotropicFiltering(GL_TEXTURE_2D);
  // One quad over the unit square, mapped to the whole screen by screen_quad_projection.
  DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
  glPopAttrib();
  glPopAttrib();
}

void Objects3D::ComposeDepthOfField(const Camera& camera) {
  // Unbinds first, so the quad draws into the framebuffer that was bound before, while this
  // buffer's colour and depth are read as textures.
  dof_fbo->unbind();
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_BLEND);
  // The shader's output alpha decides how much of the existing pixel each fragment replaces.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ShaderProgram& p = *DofProgram();
  p.Use();
  p.SetUniformMat4("ProjectionMatrix", glm::value_ptr(screen_quad_projection));
  // The sharp picture is sampled from unit 0 and the depth from unit 1.
  p.SetUniformInt("tex_sharp", 0);
  p.SetUniformInt("tex_depth", 1);
  p.SetUniformFloat("focus_point", camera.focusPoint);
  p.SetUniformFloat("focus_range", camera.focusRange);
  p.SetUniformFloat("focus_falloff", camera.focusFalloff);
  p.SetUniformFloat("focus_debug", camera.focusDebug);
  p.SetUniformInt("focus_samples", camera.focusSamples);
  p.SetUniformFloat("focus_scale", camera.focusScale);
  p.SetUniformFloat("zNear", camera.znear);
  p.SetUniformFloat("zFar", camera.zfar);
  dof_fbo->bind_depth_texture();
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  dof_fbo->bind_texture(0);
  UseIsotropicFiltering(GL_TEXTURE_2D);
  DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
  glPopAttrib();
  glPopAttrib();
}

// One lit pass with all enabled lights added at once. When lights_enabled is off, no lights are
// added. GL_ALL_ATTRIB_BITS brings the caller's state back afterwards.
void Objects3D::DrawMainPass() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  const glm::mat4 M = CurrentCamera()->ModelMatrix();
  render_context.ClearLights();
  if (settings.lights_enabled) {
    for (const auto& light : scene.lights) {
      if (light->enabled) render_context.AddLight(light);
    }
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  RunPass(RenderContextDrawMode::Normal, M, true, true);
  glPopAttrib();
}

// First an unlit ShadowAmbient pass. Then, for each enabled light not of type 3, an optional
// shadow depth pass followed by a pass lit by that light alone, which draws deferred meshes but
// not effects. The deferred effects are drawn once, after the loop.
void Objects3D::DrawShadowPasses() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  const glm::mat4 M = CurrentCamera()->ModelMatrix();
  glDepthFunc(GL_LESS);

  render_context.ClearLights();
  // Deferred meshes and effects are both included here, so they also appear in the ambient
  // picture.
  RunPass(RenderContextDrawMode::ShadowAmbient, M, true, true);

  if (settings.lights_enabled) {
    for (const auto& light : scene.lights) {
      if (!light->enabled || light->type == 3) continue;
      render_context.ClearLights();
      render_context.AddLight(light);
      if (light->castShadows) {
        // Made here at the latest: the map exists only once a light casts shadows.
        light->CreateShadowTextures();
        glDepthFunc(GL_LESS);
        light->BeginShadowPass();
        // An identity camera and no deferred lists: what the map sees is left to the light's
        // Begin/EndShadowPass.
        RunPass(RenderContextDrawMode::ShadowDepthWrite, glm::mat4(1.0f), false, false);
        light->EndShadowPass();
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_CUBE_MAP);
        // The cube map is bound on unit 0 so the lighting pass that follows can read it. It is
        // unbound again after that pass, so a next light without shadows never sees this one's
        // map.
        glBindTexture(GL_TEXTURE_CUBE_MAP, Light::ShadowCubeMap());
      }
      // Tells the shader side whether the map on unit 0 belongs to the light now being drawn.
      render_context.SetShadowMapBound(light->castShadows);
      glDepthFunc(GL_LEQUAL);
      const RenderContextDrawMode mode = light->castShadows ? RenderContextDrawMode::ShadowLighting
                                                            : RenderContextDrawMode::Lighting;
      RunPass(mode, M, true, false);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
      glDisable(GL_TEXTURE_CUBE_MAP);
      render_context.SetShadowMapBound(false);
    }
    DrawDeferredEffects(RenderContextDrawMode::ShadowLighting, M);
  }
  render_context.ClearLights();
  glPopAttrib();
}

// With a marker object, a full DrawSceneGraph of that object is run for each enabled light, moved
// to the light's position. Without one, a small icosphere in the light's own colour is drawn for
// each light. Lights of type 3 are skipped only in the icosphere path.
void Objects3D::DrawLights(float marker_size) {
  if (scene.cameras.empty() || width < 1 || height < 1) OX_EXIT("Assert failed");
  const std::shared_ptr<Camera> camera = CurrentCamera();
  if (settings.marker_object) {
    PrepareMarkerObject(camera);
    // Gives the marker object this object's size, so its own DrawSceneGraph passes the size check.
    settings.marker_object->Reshape(width, height, aspect);
    SceneNode& master = *settings.marker_object->scene.nodes[0];
    for (const auto& light : scene.lights) {
      if (!light->enabled) continue;
      const glm::mat4 saved = master.matrices[0];
      master.matrices[0] = saved * glm::translate(glm::mat4(1.0f), light->position);
      settings.marker_object->DrawSceneGraph();
      master.matrices[0] = saved;
    }
    return;
  }
  if (!BoundingBoxProgram()) return;
  const glm::mat4 P = camera->Reshape(width, height, aspect);
  const glm::mat4 M = camera->ModelMatrix();
  ShaderProgram& p = *BoundingBoxProgram();
  p.Use();
  p.SetUniformMat4("ProjectionMatrix", glm::value_ptr(P));
  for (const auto& light : scene.lights) {
    if (!light->enabled || light->type == 3) continue;
    const glm::mat4 mv = M * glm::translate(glm::mat4(1.0f), light->position);
    p.SetUniformMat4("ModelViewMatrix", glm::value_ptr(mv));
    p.SetUniformVec4("Color", glm::vec4(light->colour, 1.0f));
    DrawIcosphere(marker_size);
  }
}

// Draws the box from GetBoundingBox twice: a translucent fill with depth testing off, then a
// wireframe with depth testing on. Blending, culling, texturing and depth state changed here are
// not put back, except that the polygon mode ends as fill.
void Objects3D::DrawBoundingBox(const std::string& name) {
  glm::vec3 lo, hi;
  GetBoundingBox(name, lo, hi);
  if (scene.cameras.empty() || width < 1 || height < 1) OX_EXIT("Assert failed");
  const std::shared_ptr<Camera> camera = CurrentCamera();
  const glm::mat4 P = camera->Reshape(width, height, aspect);
  const glm::mat4 M = camera->ModelMatrix();
  glDisable(GL_TEXTURE_CUBE_MAP);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDisable(GL_CULL_FACE);
  // abs makes a box with swapped corners come out the same. For lo (-1,0,0) and hi (3,2,2), the
  // size is (4,2,2) and the centre is (1,1,1).
  const glm::vec3 size = glm::abs(hi - lo);
  const glm::vec3 centre = (lo + hi) * 0.5f;
  if (!BoundingBoxProgram()) return;
  ShaderProgram& p = *BoundingBoxProgram();
  p.Use();
  p.SetUniformVec4("Color", glm::vec4(0.0f, 0.5f, 1.0f, 0.3f));
  p.SetUniformMat4("ProjectionMatrix", glm::value_ptr(P));
  const glm::mat4 mv = M * glm::translate(glm::mat4(1.0f), centre);
  p.SetUniformMat4("ModelViewMatrix", glm::value_ptr(mv));
  glDisable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  DrawBox(size.x, size.y, size.z);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  DrawBox(size.x, size.y, size.z);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
