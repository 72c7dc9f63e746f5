/*
 * Draws a textured cube around the camera as a background, with depth testing off so that later
 * drawing covers it. init must run once with a positive finite size and a cube map, and setCamera
 * must run before render; render checks both. setCamera derives a camera of its own from the
 * scene's, pulling the eye in and scaling the near and far planes to the box. render draws the
 * cube's twelve triangles in immediate mode, using each corner's direction as its cube-map
 * coordinate. reset returns every field to its start value so that init can run again.
 */
#include "effects/skybox.h"

#include <GL/glew.h>

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/context/render_context.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texturecube.h"
#include "util/weak_cache.h"

namespace Effects {

// Unit cube corners at plus or minus 1: corners 0 to 3 lie on z = +1 and corners 4 to 7 on z = -1.
const float (&SkyBoxCorners())[8][3] {
  static const float corners[8][3] = {{-1, 1, 1},  {1, 1, 1},  {-1, -1, 1},  {1, -1, 1},
                                      {-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};
  return corners;
}

const uint8_t (&SkyBoxIndices())[36] {
  // Twelve triangles, two per face, three indices each.
  static const uint8_t indices[36] = {0, 1, 2, 1, 3, 2, 1, 5, 3, 5, 7, 3, 5, 4, 7, 4, 6, 7,
                                      4, 0, 6, 0, 2, 6, 4, 5, 0, 5, 1, 0, 2, 3, 6, 3, 7, 6};
  return indices;
}

namespace {

// Compiled once while any sky box holds it: every scene's sky box is the same program, and
// the rasteriser would otherwise build its draw code again for each of them.
std::shared_ptr<ShaderProgram> SharedSkyBoxProgram() {
  static WeakCache<ShaderProgram> programs;
  return programs.Get("skybox", [] {
    return std::make_shared<ShaderProgram>("data/effects/skybox/skybox.vert",
                                           "data/effects/skybox/skybox.frag");
  });
}

}  // namespace

SkyBox::SkyBox() = default;
SkyBox::~SkyBox() = default;

void SkyBox::init(glm::vec3 new_position, float size, const std::string& base_path,
                  const std::string& extension) {
  if (initialised) throw std::runtime_error("SkyBox::init() called twice!");
  // This check comes before the cube map is built, so a second call throws without loading any
  // texture.
  init(new_position, size, std::make_shared<TextureCube>(base_path, extension, true, false));
}

void SkyBox::init(glm::vec3 new_position, float size, const std::shared_ptr<TextureCube>& cube) {
  if (initialised) throw std::runtime_error("SkyBox::init() called twice!");
  // Written as !(size > 0) so that NaN is rejected too; isfinite rejects infinity.
  if (!(size > 0.0f) || !std::isfinite(size)) {
    throw std::runtime_error(fmt::format("SkyBox::init() needs a positive size, got {}", size));
  }
  if (!cube) throw std::runtime_error("SkyBox::init() called without a cube map");
  program = SharedSkyBoxProgram();
  position = new_position;
  // Example: size 1 gives scale 10, and setCamera then uses near 0.01 and far 100.
  scale = size * 10.0f;
  cube_map = cube;
  initialised = true;
}

void SkyBox::setCamera(const std::shared_ptr<Camera>& scene_camera, int32_t new_width,
                       int32_t new_height, float new_aspect) {
  camera = *scene_camera;
  camera.znear = scale * 0.001f;
  camera.zfar = scale * 10.0f;
  // The eye moves to a tenth of its distance from the origin and the target shifts with it, so the
  // view direction is unchanged. Example: eye (0, 0, 50) and target (0, 0, 0) become eye (0, 0, 5)
  // and target (0, 0, -45).
  const glm::vec3 eye = camera.eye * 0.1f;
  const glm::vec3 target = camera.target - camera.eye + eye;
  camera.view = glm::lookAt(eye, target, camera.up);
  camera.eye = eye;
  camera.target = target;
  width = new_width;
  height = new_height;
  aspect = new_aspect;
  camera_set = true;
}

void SkyBox::render(double beat) {
  static_cast<void>(beat);
  if (!initialised) throw std::runtime_error("SkyBox::render() called without initializing effect!");
  if (!camera_set) throw std::runtime_error("SkyBox::render() called without setting camera first");

  camera.Reshape(width, height, aspect);
  program->Use();
  program->SetUniformVec3("Color", colour);

  glDisable(GL_ALPHA_TEST);
  // With depth testing off, the box hides nothing whatever its size.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_Q);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_CUBE_MAP);
  // Filtering across face borders: without it every face is clamped to its own edge
  // texels and the sky shows a dotted seam along each cube edge (stars cut in half).
  // The frame's fixed state has it on already; a caller's own state may not.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube_map->id);
  UseIsotropicFiltering(GL_TEXTURE_CUBE_MAP);
  program->SetUniformInt("SkyMap", 0);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(position.x, position.y, position.z);
  glScalef(scale, scale, scale);
  // glRotatef takes degrees; angle turns the box about the y axis.
  glRotatef(angle, 0.0f, 1.0f, 0.0f);
  const auto& corners = SkyBoxCorners();
  glBegin(GL_TRIANGLES);
  for (uint8_t index : SkyBoxIndices()) {
    const float* c = corners[index];
    // The corner's direction from the box centre is its cube-map lookup vector.
    glTexCoord3f(c[0], c[1], c[2]);
    glVertex3f(c[0], c[1], c[2]);
  }
  glEnd();
  glPopMatrix();

  // Depth testing is turned back on whatever the caller had before.
  glEnable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glDisable(GL_TEXTURE_CUBE_MAP);
}

// Clears both flags, so render throws again until init and setCamera have run anew.
void SkyBox::reset() {
  initialised = false;
  camera_set = false;
  camera = Camera();
  width = 0;
  height = 0;
  aspect = 1.0f;
  position = glm::vec3(0.0f);
  scale = 0.0f;
  angle = 0.0f;
  cube_map.reset();
  colour = glm::vec3(1.0f);
  program.reset();
}

}  // namespace Effects
