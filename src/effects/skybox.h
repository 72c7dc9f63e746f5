// The sky of a 3D scene: a cube map drawn as a large box around the camera before
// anything else, without depth testing, so that everything drawn later covers it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "effects/effect.h"
#include "util/camera/camera.h"

class ShaderProgram;
class TextureCube;

namespace Effects {

// The 8 corners and the 36 corner indices of the sky box's 12 triangles.
const float (&SkyBoxCorners())[8][3];
const uint8_t (&SkyBoxIndices())[36];

class SkyBox : public Effect {
 public:
  SkyBox();
  ~SkyBox() override;

  // Loads the cube map (flip on) and continues with the next form.
  void init(glm::vec3 position, float size, const std::string& base_path,
            const std::string& extension);
  // Throws std::runtime_error when already initialised, for a size that is not positive
  // (the box would be empty or turned inside out) and for a missing cube map.
  void init(glm::vec3 position, float size, const std::shared_ptr<TextureCube>& cube);
  // Copies the scene camera, moves its eye towards the box centre and sets the clip
  // planes to the box's scale.
  void setCamera(const std::shared_ptr<Camera>& camera, int32_t width, int32_t height,
                 float aspect);
  void render(double beat) override;
  // Back to the state of a newly constructed skybox (so that it can be initialised again).
  void reset();

  bool initialised = false;
  bool camera_set = false;
  Camera camera;
  int32_t width = 0;
  int32_t height = 0;
  float aspect = 1.0f;
  glm::vec3 position{0.0f};
  float scale = 0.0f;
  float angle = 0.0f;
  std::shared_ptr<TextureCube> cube_map;
  glm::vec3 colour{1.0f, 1.0f, 1.0f};
  // One program for every sky box alive: render sets all of its uniforms each time.
  std::shared_ptr<ShaderProgram> program;
};

}  // namespace Effects
