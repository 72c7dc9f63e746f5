// The eye/target/up camera of the 3D scenes: view and projection matrices, clip planes,
// depth-of-field settings for the draw passes and a random shake offset. Each frame it
// either follows the shared camera sync tracks or, with the free-camera flag on, flies
// from keyboard and mouse input.
#pragma once

#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct KeyboardState;
struct FrameInfo;
class Music;

// Where a picture of the given aspect lands in a window: the full width, with the height
// that the aspect gives, centred vertically (a height of 0 centres as if it were 1).
struct CameraViewport {
  int x, y, width, height;
};
CameraViewport ComputeCameraViewport(int width, int height, float aspect);

// Right-handed perspective projection with depth mapped to [-1, 1]. Refuses (fatal) a
// zero, negative or non-finite aspect, negative or NaN planes and equal planes, all of
// which would give infinite or NaN matrices.
glm::mat4 CameraProjection(float yfov_degrees, float aspect, float znear, float zfar);

class Camera {
 public:
  Camera() = default;

  void LookAt(glm::vec3 eye, glm::vec3 target, glm::vec3 up);
  void SetYfov(float degrees);
  void SetNearFar(float znear, float zfar);

  // Turns in degrees; a positive yaw turns left.
  void Yaw(float degrees);
  void Pitch(float degrees);
  void Roll(float degrees);

  // Moves eye and target together; a positive strafe moves left.
  void MoveForward(double distance);
  void Strafe(double distance);
  void MoveUp(double distance);

  // Reseeds the process-wide generator with the seed, so the same seed always gives the
  // same offset; a non-positive amount gives no shake.
  void Shake(float amount, int32_t seed);

  // The camera model matrix: `view` x translation by `shake`. The renderer draws with it
  // and Reshape loads it as the fixed-function model-view; `view` itself stays steady.
  glm::mat4 ModelMatrix() const;

  // Letterboxed viewport, projection and fixed-function matrices; returns the projection.
  glm::mat4 Reshape(int32_t width, int32_t height, float aspect);

  // The per-frame update from the sync tracks (or free flight). Null input records count
  // as no input.
  void Update(KeyboardState* keys, FrameInfo* input, float speed, Music* music);

  std::string name;
  glm::vec3 eye{1.0f, 10.0f, -15.0f};
  glm::vec3 target{0.0f, 0.0f, 0.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  float yfov = 45.0f;
  float znear = 0.1f;
  float zfar = 1000.0f;
  bool focusEnable = false;
  float focusPoint = 0.2f;
  float focusRange = 0.1f;
  float focusFalloff = 0.3f;
  float focusDebug = 0.0f;
  int32_t focusSamples = 35;
  float focusScale = 1.0f;
  glm::vec3 shake{0.0f, 0.0f, 0.0f};

 private:
  void RebuildView();
  void FreeFlight(KeyboardState* keys, FrameInfo* input, float speed);
  void FollowTracks(Music& music);
};
