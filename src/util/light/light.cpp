#include "util/light/light.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec4.hpp>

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
  // Per face, the texels (x0, y0, x1, y1, ends excluded) that may differ from the clear
  // value: all of them while the map's content is unknown.
  std::array<glm::ivec4, 6> written{};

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
    written.fill(glm::ivec4(0, 0, edge, edge));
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

// The texels of a face of `edge` x `edge` that a sphere can cover when drawn through m,
// the face's shadow matrix times the sphere's placement (clip = m x (p, 1)), one to spare
// on each side, or the whole face when the sphere reaches the light's plane. Empty
// (x0 >= x1) when it misses the face.
glm::ivec4 SphereTexels(const glm::mat4& m, glm::vec3 centre, float radius, int edge) {
  const glm::ivec4 whole(0, 0, edge, edge);
  // Each clip coordinate is a row of m applied to (p, 1); over the sphere it stays within
  // the centre's value plus or minus the radius times the length of the row's xyz. That
  // holds for whatever linear part m has: a placement that shears the sphere into an
  // ellipsoid is bounded exactly, where a radius scaled by one column would fall short.
  const auto range = [&](int row) {
    const glm::vec3 r(m[0][row], m[1][row], m[2][row]);
    const float mid = glm::dot(r, centre) + m[3][row];
    const float spread = radius * glm::length(r);
    return glm::vec2(mid - spread, mid + spread);
  };
  const glm::vec2 w = range(3);
  if (!(w.x > 0.0f)) return whole;
  const auto ndc = [&](glm::vec2 v) {
    // v / w over every w in its range: the extremes sit at the range's ends.
    return glm::vec2(v.x / (v.x < 0.0f ? w.x : w.y), v.y / (v.y > 0.0f ? w.x : w.y));
  };
  const glm::vec2 x = ndc(range(0)), y = ndc(range(1));
  const auto texel = [&](float n) { return (n * 0.5f + 0.5f) * static_cast<float>(edge); };
  const auto low = [&](float n) {
    return static_cast<int>(std::clamp(std::floor(texel(n)) - 1.0f, 0.0f, static_cast<float>(edge)));
  };
  const auto high = [&](float n) {
    return static_cast<int>(std::clamp(std::ceil(texel(n)) + 1.0f, 0.0f, static_cast<float>(edge)));
  };
  if (!std::isfinite(x.x) || !std::isfinite(x.y) || !std::isfinite(y.x) || !std::isfinite(y.y)) return whole;
  return glm::ivec4(low(x.x), low(y.x), high(x.y), high(y.y));
}

// Clears to the clear depth what the passes since the last clear can have written: the
// whole layered map in one go when every face is wholly written, else face by face,
// scissored to the written texels.
void ClearWrittenTexels(ShadowMap& map) {
  const glm::ivec4 whole(0, 0, map.edge, map.edge);
  bool all_whole = true;
  for (const glm::ivec4& w : map.written) all_whole = all_whole && w == whole;
  if (all_whole) {
    glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, map.cubeMap, 0);
    glClear(GL_DEPTH_BUFFER_BIT);
  } else {
    // Saved by hand: the attribute group the pass pushes is the polygon one.
    const GLboolean scissor_was_on = glIsEnabled(GL_SCISSOR_TEST);
    GLint saved_box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, saved_box);
    glEnable(GL_SCISSOR_TEST);
    for (int face = 0; face < 6; ++face) {
      const glm::ivec4& w = map.written[static_cast<size_t>(face)];
      if (w.x >= w.z || w.y >= w.w) continue;
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                             static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), map.cubeMap, 0);
      glScissor(w.x, w.y, w.z - w.x, w.w - w.y);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    glScissor(saved_box[0], saved_box[1], saved_box[2], saved_box[3]);
    if (!scissor_was_on) glDisable(GL_SCISSOR_TEST);
  }
  map.written.fill(glm::ivec4(0));
}

}  // namespace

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
  ShadowMap* map = ExistingShadowMap();
  if (!map || map->cubeMap == 0 || map->framebuffer == 0) {
    OX_EXIT("Light::BeginShadowPass called before Light::CreateShadowTextures");
  }
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &savedDrawBuffer);
  glGetIntegerv(GL_READ_BUFFER, &savedReadBuffer);
  glGetIntegerv(GL_VIEWPORT, savedViewport.data());

  // The polygon group holds the cull-face mode; the depth group the caller's depth mask,
  // which the clear and the depth draw need on.
  glPushAttrib(GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, map->framebuffer);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  // The map keeps the size it was made with; a light that asks for more renders at that
  // size, since a larger viewport would put most of each face outside the map.
  glViewport(0, 0, map->edge, map->edge);
  glCullFace(GL_FRONT);
  // A mask left off would make the clear a no-op and keep the last frame's casters.
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  ClearWrittenTexels(*map);
  // Attached as a whole, all six faces form one layered target; the depth shaders route
  // each triangle to its face.
  glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, map->cubeMap, 0);
}

void Light::NoteShadowCaster(const glm::mat4& placement, glm::vec3 centre, float radius) const {
  ShadowMap* map = ExistingShadowMap();
  if (!map || map->edge < 1 || shadowMatrices.size() != 6) return;
  const int edge = map->edge;
  const bool anywhere = !(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) ||
                        !std::isfinite(centre.y) || !std::isfinite(centre.z);
  for (size_t face = 0; face < 6; ++face) {
    glm::ivec4 box(0, 0, edge, edge);
    if (!anywhere) box = SphereTexels(shadowMatrices[face] * placement, centre, radius, edge);
    if (box.x >= box.z || box.y >= box.w) continue;
    glm::ivec4& w = map->written[face];
    w = w.x >= w.z || w.y >= w.w ? box
                                 : glm::ivec4(std::min(w.x, box.x), std::min(w.y, box.y),
                                              std::max(w.z, box.z), std::max(w.w, box.w));
  }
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
