#include "util/light/light.h"

#include <cctype>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "util/color/color.h"
#include "util/gl_resources.h"
#include "util/log.h"
#include "util/music/music.h"

namespace {

// The depth cube map and framebuffer that every light renders its shadow into.
struct ShadowMap {
  GLuint cubeMap = 0;
  GLuint framebuffer = 0;
  int32_t size = -1;  // the largest size asked for; the map keeps its first size
  int32_t edge = 0;   // the size the map was made with

  ShadowMap() = default;
  ShadowMap(const ShadowMap&) = delete;
  ShadowMap& operator=(const ShadowMap&) = delete;
  ~ShadowMap() {
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (cubeMap != 0) glDeleteTextures(1, &cubeMap);
  }

  void CreateCubeMap(int32_t new_edge) {
    LogVerbose("Creating shadow textures of size {}", new_edge);
    edge = new_edge;
    glGenTextures(1, &cubeMap);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cubeMap);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_DEPTH_TEXTURE_MODE, GL_RED);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    for (int face = 0; face < 6; ++face) {
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_DEPTH_COMPONENT24, new_edge, new_edge, 0,
                   GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  }
};

// The map is built on demand and released through the shared-GL registry before the
// context goes away. If the process ends without that release the map is left to the
// system: deleting GL names after the context is gone is the fault this avoids.
struct ShadowState {
  std::unique_ptr<ShadowMap> map;
  GLReleaseId releaseId = 0;
  ~ShadowState() { static_cast<void>(map.release()); }
};

ShadowState& Shadow() {
  static ShadowState* state = [] {
    EnsureGLReleaseRegistry();  // so that the registry outlives this state
    static ShadowState s;
    return &s;
  }();
  return *state;
}

ShadowMap* ExistingShadowMap() { return Shadow().map.get(); }

ShadowMap& ShadowMapForUse() {
  ShadowState& state = Shadow();
  if (!state.map) {
    state.map = std::make_unique<ShadowMap>();
    state.releaseId = RegisterGLRelease([] {
      ShadowState& s = Shadow();
      s.releaseId = 0;
      s.map.reset();
    });
  }
  return *state.map;
}

}  // namespace

std::array<glm::mat4, 6> CubeFaceViews() {
  const glm::vec3 origin(0.0f);
  return {
      glm::lookAtRH(origin, glm::vec3(1, 0, 0), glm::vec3(0, -1, 0)),
      glm::lookAtRH(origin, glm::vec3(-1, 0, 0), glm::vec3(0, -1, 0)),
      glm::lookAtRH(origin, glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)),
      glm::lookAtRH(origin, glm::vec3(0, -1, 0), glm::vec3(0, 0, -1)),
      glm::lookAtRH(origin, glm::vec3(0, 0, 1), glm::vec3(0, -1, 0)),
      glm::lookAtRH(origin, glm::vec3(0, 0, -1), glm::vec3(0, -1, 0)),
  };
}

glm::mat4 ShadowProjection(float znear, float zfar) {
  glm::mat4 p(0.0f);
  p[0][0] = 1.0f;
  p[1][1] = 1.0f;
  p[2][2] = -(zfar + znear) / (zfar - znear);
  p[2][3] = -1.0f;
  p[3][2] = -2.0f * zfar * znear / (zfar - znear);
  return p;
}

Light::Light() : faceViews(CubeFaceViews()) {
  SetNearFar(0.01f, 20.0f);
  UpdateMatrices();
}

void Light::SetName(const std::string& new_name) {
  name = new_name;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void Light::SetPosition(glm::vec3 new_position) {
  position = new_position;
  UpdateMatrices();
}

void Light::SetNearFar(float znear, float zfar) {
  shadowNear = znear;
  shadowFar = zfar;
  projection = ShadowProjection(shadowNear, shadowFar);
}

void Light::UpdateMatrices() {
  viewMatrix = glm::translate(glm::mat4(1.0f), -position);
  projection = ShadowProjection(shadowNear, shadowFar);
  shadowMatrices.resize(6);
  for (size_t k = 0; k < 6; ++k) shadowMatrices[k] = projection * faceViews[k] * viewMatrix;
}

float Light::GetShadowBias() const {
  return (shadowFar - shadowNear) * (shadowBias > 0.0f ? shadowBias * 2e-7f : 2e-6f);
}

void Light::CreateShadowTextures() const {
  ShadowMap& map = ShadowMapForUse();
  if (shadowSize <= map.size) return;
  if (map.cubeMap == 0) map.CreateCubeMap(shadowSize);
  if (map.framebuffer == 0) glGenFramebuffers(1, &map.framebuffer);
  map.size = shadowSize;
}

void Light::BeginShadowPass() {
  const ShadowMap* map = ExistingShadowMap();
  if (!map || map->cubeMap == 0 || map->framebuffer == 0) {
    OX_EXIT("Light::BeginShadowPass called before Light::CreateShadowTextures");
  }
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &savedDrawBuffer);
  glGetIntegerv(GL_READ_BUFFER, &savedReadBuffer);
  glGetIntegerv(GL_VIEWPORT, savedViewport.data());

  glPushAttrib(GL_POLYGON_BIT);  // holds the cull-face mode
  glBindFramebuffer(GL_FRAMEBUFFER, map->framebuffer);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  // The map keeps the size it was made with; a light that asks for more renders at that
  // size, since a larger viewport would put most of each face outside the map.
  glViewport(0, 0, map->edge, map->edge);
  glCullFace(GL_FRONT);
  // Attached as a whole, all six faces form one layered target; the depth shaders route
  // each triangle to its face.
  glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, map->cubeMap, 0);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
}

void Light::EndShadowPass() const {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
  glDrawBuffer(static_cast<GLenum>(savedDrawBuffer));
  glReadBuffer(static_cast<GLenum>(savedReadBuffer));
  glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  glPopAttrib();
}

void Light::UpdateFromSync(float distance, Music* music) {
  if (!music) OX_EXIT("Light::UpdateFromSync needs the music object for its sync tracks");
  SetNearFar(distance * 0.001f, distance * 2.0f);
  position = glm::vec3(music->get_sync_value("lightX"), music->get_sync_value("lightY"),
                       music->get_sync_value("lightZ"));
  UpdateMatrices();
  colour = HslToRgb(glm::vec3(music->get_sync_value("lightH"), music->get_sync_value("lightS"),
                              music->get_sync_value("lightL")));
  intensity = music->get_sync_value("lightIntensity");
  range = music->get_sync_value("lightRange");
}

GLuint Light::ShadowCubeMap() {
  const ShadowMap* map = ExistingShadowMap();
  return map ? map->cubeMap : 0;
}

GLuint Light::ShadowFramebuffer() {
  const ShadowMap* map = ExistingShadowMap();
  return map ? map->framebuffer : 0;
}

int32_t Light::ShadowTextureSize() {
  const ShadowMap* map = ExistingShadowMap();
  return map ? map->size : -1;
}

void Light::ReleaseShadowTextures() {
  ShadowState& state = Shadow();
  if (state.releaseId != 0) UnregisterGLRelease(state.releaseId);
  state.releaseId = 0;
  state.map.reset();
}
