// The point light of the 3D renderer: what the PBR shaders receive for one light, plus
// the matrices of its omnidirectional shadow. Every light renders its shadow into one
// process-wide depth cube map through one shared framebuffer.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// transform_vec3, which geometry built around lights uses, lives with the stock shapes.
#include "util/easydraw/easydraw.h"
#include "util/texture/cube_faces.h"

class Music;

// The 90-degree, square projection of one cube face.
glm::mat4 ShadowProjection(float znear, float zfar);

class Light {
 public:
  Light();

  void SetName(const std::string& new_name);  // stored lower-case
  void SetPosition(glm::vec3 new_position);
  void SetPosition(float x, float y, float z) { SetPosition(glm::vec3(x, y, z)); }
  // Shadow planes; only `projection` follows at once, the shadow matrices at the next
  // UpdateMatrices.
  void SetNearFar(float znear, float zfar);
  void UpdateMatrices();
  float GetShadowBias() const;

  // Makes sure the shared cube map and framebuffer exist. The map is made once, at the
  // size of the first light that needs one; a later, larger size is only recorded.
  void CreateShadowTextures() const;
  static void CreateShadowTextures(const Light& light) { light.CreateShadowTextures(); }

  // Saves the current target into this light, binds the shared framebuffer with the cube
  // map as one layered depth target and clears it. The caller draws the depth and then
  // restores the saved target and pops the attribute group (see EndShadowPass).
  // The clear reaches only the texels the passes since the last clear can have written,
  // as told by NoteShadowCaster: everything else still holds the clear value.
  void BeginShadowPass();
  // Tells the shared map that this light's depth pass draws geometry within the sphere
  // (centre and radius in the geometry's own space) placed in the world by `placement`:
  // the next clear covers the texels it can reach on every face. Any affine placement
  // holds, sheared ones included. A radius below zero (or a value that is not finite)
  // stands for anything anywhere.
  void NoteShadowCaster(const glm::mat4& placement, glm::vec3 centre, float radius) const;
  // The restore that ends a pass begun with BeginShadowPass.
  void EndShadowPass() const;

  void UpdateFromSync(float distance, Music* music);

  // The shared resources: GL names (0 while absent) and the recorded size (-1 at first).
  static GLuint ShadowCubeMap();
  static GLuint ShadowFramebuffer();
  static int32_t ShadowTextureSize();
  // Deletes the shared map and framebuffer; the next CreateShadowTextures makes new ones.
  static void ReleaseShadowTextures();

  std::string name;
  bool enabled = true;
  glm::vec3 position{0.0f};
  glm::mat4 viewMatrix{1.0f};
  std::array<glm::mat4, 6> faceViews;
  std::vector<glm::mat4> shadowMatrices;
  glm::mat4 projection{1.0f};
  glm::vec3 direction{0.0f};
  glm::vec3 colour{1.0f};
  float intensity = 25.0f;
  float range = -1.0f;
  float shadowBias = -1.0f;
  float innerConeCos = 0.0f;
  float outerConeCos = 0.785398f;
  int32_t type = 1;
  bool castShadows = false;
  float shadowNear = 0.01f;
  float shadowFar = 20.0f;
  int32_t shadowSize = 4096;
  int32_t savedFramebuffer = 0;
  int32_t savedDrawBuffer = 0;
  int32_t savedReadBuffer = 0;
  std::array<int32_t, 4> savedViewport{};
};
