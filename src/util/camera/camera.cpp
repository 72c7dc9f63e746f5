/*
 * Keeps a look-at camera and turns it into OpenGL state. LookAt and the turn and move methods
 * change eye, target and up, then rebuild the view matrix at once. Reshape builds the projection
 * and a letterboxed viewport and loads both matrices into the fixed-function pipeline. Update runs
 * once per frame: it handles the dump and free-camera keys, then either flies from input or
 * follows the music's sync tracks, and takes shake and focus values from the tracks in both cases.
 */
#include "util/camera/camera.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "system/system_config.h"
#include "util/frame_input.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/random.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfDegToRad = 0.008726646f;
constexpr int kDumpDecimals = 4;

// The negated comparison makes a NaN aspect fail as well.
void CheckAspect(float aspect) {
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) {
    OX_EXITF("Invalid aspect ratio {}: it must be a finite number above 0", aspect);
  }
}

// With no system config the free camera is off.
bool FreeCameraOn() {
  const auto& config = GetSystemConfig();
  return config && config->freeCamera != 0;
}

}  // namespace

CameraViewport ComputeCameraViewport(int width, int height, float aspect) {
  CheckAspect(aspect);
  CameraViewport v{};
  v.width = width;
  // A tiny aspect would overflow the conversion; the cap is far beyond any real viewport.
  v.height = static_cast<int>(std::min(static_cast<float>(width) / aspect, 1.0e9f));
  v.x = 0;
  // For example, 1920 x 1080 at aspect 2.35 gives height 817 and y = (1080 - 817) / 2 = 131.
  v.y = ((height == 0 ? 1 : height) - v.height) / 2;
  return v;
}

glm::mat4 CameraProjection(float yfov_degrees, float aspect, float znear, float zfar) {
  CheckAspect(aspect);
  if (!(znear >= 0.0f) || !(zfar >= 0.0f) || !std::isfinite(znear) || !std::isfinite(zfar)) {
    OX_EXITF("Invalid znear/zfar of {}/{}", znear, zfar);
  }
  if (znear == zfar) {
    OX_EXITF("Invalid znear/zfar of {}/{}: the planes must differ", znear, zfar);
  }
  // t is the tangent of half the vertical field of view; 90 degrees gives t = 1, so y passes
  // through unscaled and x is divided by the aspect.
  const float t = std::tan(yfov_degrees * kHalfDegToRad);
  glm::mat4 p(0.0f);
  p[0][0] = 1.0f / (aspect * t);
  p[1][1] = 1.0f / t;
  p[2][2] = -(zfar + znear) / (zfar - znear);
  // glm indexes columns first, so this entry puts -z of eye space into w.
  p[2][3] = -1.0f;
  p[3][2] = -2.0f * zfar * znear / (zfar - znear);
  return p;
}

void Camera::RebuildView() { view = glm::lookAtRH(eye, target, up); }

void Camera::LookAt(glm::vec3 new_eye, glm::vec3 new_target, glm::vec3 new_up) {
  eye = new_eye;
  target = new_target;
  up = new_up;
  RebuildView();
}

// yfov, znear and zfar reach the projection only at the next Reshape, the one place it is built.
void Camera::SetYfov(float degrees) { yfov = degrees; }

void Camera::SetNearFar(float new_znear, float new_zfar) {
  znear = new_znear;
  zfar = new_zfar;
}

void Camera::Yaw(float degrees) {
  const float a = degrees * kDegToRad;
  // The new target lies one unit from the eye, whatever the distance was before; up is left
  // unchanged, so the turn is about up.
  const glm::vec3 n = glm::normalize(target - eye);
  const glm::vec3 left = glm::cross(up, n);
  const glm::vec3 turned = glm::normalize(n * std::cos(a) + left * std::sin(a));
  target = eye + turned;
  RebuildView();
}

void Camera::Pitch(float degrees) {
  const float a = degrees * kDegToRad;
  const glm::vec3 n = glm::normalize(target - eye);
  const glm::vec3 left = glm::cross(up, n);
  const glm::vec3 turned = glm::normalize(n * std::cos(a) + up * std::sin(a));
  target = eye + turned;
  // Up is rebuilt perpendicular to the new direction, so it tilts along with the pitch.
  up = glm::cross(turned, left);
  RebuildView();
}

void Camera::Roll(float degrees) {
  const float a = degrees * kDegToRad;
  const glm::vec3 n = glm::normalize(target - eye);
  const glm::vec3 left = glm::cross(up, n);
  const glm::vec3 w = glm::normalize(left * std::cos(a) + up * std::sin(a));
  // When n, left and up are orthonormal, n x left equals up, so at 0 degrees up comes back
  // unchanged.
  up = glm::cross(n, w);
  RebuildView();
}

void Camera::MoveForward(double distance) {
  const glm::vec3 step = glm::normalize(target - eye) * static_cast<float>(distance);
  eye += step;
  target += step;
  RebuildView();
}

void Camera::Strafe(double distance) {
  const glm::vec3 side = glm::normalize(glm::cross(up, glm::normalize(target - eye)));
  const glm::vec3 step = side * static_cast<float>(distance);
  eye += step;
  target += step;
  RebuildView();
}

void Camera::MoveUp(double distance) {
  // up is not normalized here, so the distance moved scales with its length, which the sync tracks
  // may set.
  const glm::vec3 step = up * static_cast<float>(distance);
  eye += step;
  target += step;
  RebuildView();
}

void Camera::Shake(float amount, int32_t seed) {
  // Update passes the music position as the seed, so a given position always shakes the same way.
  SeedRandom(static_cast<uint32_t>(seed));
  shake = amount > 0.0f ? RandomBallPoint(amount) : glm::vec3(0.0f);
}

glm::mat4 Camera::Reshape(int32_t width, int32_t height, float aspect) {
  if (width < 0 || width > 10000 || height < 0 || height > 10000) {
    OX_EXITF("Sanity check failed on width/height {}/{}", width, height);
  }
  // Everything is checked before any GL state changes, so a refusal leaves none half set.
  const glm::mat4 p = CameraProjection(yfov, aspect, znear, zfar);
  const CameraViewport v = ComputeCameraViewport(width, height, aspect);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(v.x, v.y, v.width, v.height);
  projection = p;
  // glm stores columns first, which is the layout glLoadMatrixf expects.
  glLoadMatrixf(glm::value_ptr(projection));

  glMatrixMode(GL_MODELVIEW);
  const glm::mat4 model = ModelMatrix();
  glLoadMatrixf(glm::value_ptr(model));
  return projection;
}

glm::mat4 Camera::ModelMatrix() const { return view * glm::translate(glm::mat4(1.0f), shake); }

void Camera::FreeFlight(KeyboardState* keys, FrameInfo* input, float speed) {
  // Without input records, t falls back to kFirstAveragedFrameTime; every rate below is multiplied
  // by it.
  const float t = static_cast<float>(input ? input->averaged_frame_time : kFirstAveragedFrameTime);
  auto held = [keys](int key) { return keys && keys->held[key] != 0; };

  float mouse_factor = 0.11f;
  float turn = 150.0f;
  float move = speed * 0.25f;
  // Shift wins when both keys are held. It triples every rate, while Control cuts each to a tenth.
  if (held(vk::Shift)) {
    mouse_factor = 0.33f;
    turn = 450.0f;
    move *= 3.0f;
  } else if (held(vk::Control)) {
    mouse_factor = 0.011f;
    turn = 15.0f;
    move *= 0.1f;
  }

  if (input && (input->buttons_held[vk::RButton] || input->mouse_look)) {
    Yaw(-static_cast<float>(input->mouse_dx) * mouse_factor);
    Pitch(-static_cast<float>(input->mouse_dy) * mouse_factor);
  }

  // Turns come before moves, so this frame's movement follows the newly turned direction.
  if (held(vk::Left)) Yaw(t * turn);
  if (held(vk::Right)) Yaw(-t * turn);
  if (held(vk::Up)) Pitch(t * turn);
  if (held(vk::Down)) Pitch(-t * turn);
  if (held(vk::Q)) Roll(-t * turn);
  if (held(vk::E)) Roll(t * turn);

  if (input) {
    const int32_t wheel = input->wheel;
    // Zeroing the wheel means a notch zooms only once; one notch at normal speed narrows yfov by
    // 0.055 degrees.
    input->wheel = 0;
    yfov -= mouse_factor * 0.5f * static_cast<float>(wheel);
  }

  if (held(vk::W)) MoveForward(t * move);
  if (held(vk::S)) MoveForward(-t * move);
  if (held(vk::A)) Strafe(t * move);
  if (held(vk::D)) Strafe(-t * move);
  if (held(vk::Z)) MoveUp(-t * move);
  if (held(vk::X)) MoveUp(t * move);

  if (held(vk::Add)) yfov -= 60.0f * t;
  if (held(vk::Subtract)) yfov += 60.0f * t;
}

void Camera::FollowTracks(Music& music) {
  LookAt(glm::vec3(music.get_sync_value("cameraEyeX"), music.get_sync_value("cameraEyeY"),
                   music.get_sync_value("cameraEyeZ")),
         glm::vec3(music.get_sync_value("cameraDstX"), music.get_sync_value("cameraDstY"),
                   music.get_sync_value("cameraDstZ")),
         glm::vec3(music.get_sync_value("cameraUpX"), music.get_sync_value("cameraUpY"),
                   music.get_sync_value("cameraUpZ")));
  // Roll runs after LookAt has reset up, so the track's roll does not build up from frame to
  // frame.
  Roll(music.get_sync_value("cameraRoll"));
  yfov = music.get_sync_value("cameraFoV");
}

void Camera::Update(KeyboardState* keys, FrameInfo* input, float speed, Music* music) {
  if (!music) OX_EXIT("Camera::Update needs the music object for its sync tracks");

  if (input && input->buttons_pressed[vk::LButton]) {
    // The click is consumed so it dumps only once.
    input->buttons_pressed[vk::LButton] = 0;
    // Code lines ready to paste into a scene, to pin down a free-flight view.
    std::string dump = fmt::format("Camera [{}] {}:\n", name, music->get_seconds());
    dump += fmt::format("\tcam->SetYfov({:.{}f}f);\n", yfov, kDumpDecimals);
    // {1:.{0}f} formats argument 1 with argument 0, kDumpDecimals, as its precision, so a yfov of
    // 45 prints as 45.0000f.
    dump += fmt::format("\tcam->SetNearFar({1:.{0}f}f, {2:.{0}f}f);\n", kDumpDecimals, znear,
                        zfar);
    dump += fmt::format(
        "\tcam->LookAt({1:.{0}f}f, {2:.{0}f}f, {3:.{0}f}f,  {4:.{0}f}f, {5:.{0}f}f, {6:.{0}f}f,  "
        "{7:.{0}f}f, {8:.{0}f}f, {9:.{0}f}f);",
        kDumpDecimals, eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
    LogVerbose("{}", dump);
  }

  if (keys && keys->pressed[vk::F11]) {
    keys->pressed[vk::F11] = 0;
    // F11 flips the shared free-camera flag and does nothing when there is no system config.
    if (auto& config = GetSystemConfig()) config->freeCamera = config->freeCamera ? 0 : 1;
  }

  if (FreeCameraOn()) {
    FreeFlight(keys, input, speed);
  } else {
    FollowTracks(*music);
  }

  // Shake and focus come from the tracks in free flight too.
  Shake(music->get_sync_value("cameraShake"), music->get_position());
  // Track values above 0.5 switch focus on.
  focusEnable = music->get_sync_value("cameraFocusEnable") > 0.5f;
  focusFalloff = music->get_sync_value("cameraFocusFalloff");
  focusRange = music->get_sync_value("cameraFocusRange");
  focusPoint = music->get_sync_value("cameraFocusPoint");
  focusDebug = music->get_sync_value("cameraFocusDebug");
  // Truncated towards zero; the music object keeps NaN and huge track values in range.
  focusSamples = music->get_sync_int("cameraFocusSamples");
  focusScale = music->get_sync_value("cameraFocusScale");
}
