// Point sprites: a fixed set of points drawn as camera-facing textured squares with
// additive blending, all in one buffer upload and one draw call. Scenes set the size, the
// model matrix, per-particle alphas and the range to draw between frames.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "effects/effect.h"
#include "util/texture/texture.h"

class ShaderProgram;

namespace Effects {

struct Particle {
  glm::vec3 origin{0.0f};
  glm::vec3 position{0.0f};  // what drawing reads
  glm::vec3 previous{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 color{0.0f};
};

// Which particles a frame draws: first == count (0 and 0 included) means every particle
// from `first` to the end; otherwise at most `count` from `first`. A first index at or
// past the end draws nothing.
struct ParticleRange {
  uint64_t start = 0;
  uint64_t number = 0;
  bool operator==(const ParticleRange&) const = default;
};
ParticleRange ParticleDrawRange(uint64_t first, uint64_t count, uint64_t particles);

// Indices of `eye_z` sorted farthest first (ascending z: the camera looks down -z); equal
// depths keep their order.
std::vector<size_t> ParticleDepthOrder(const std::vector<float>& eye_z);

class Particles : public Effect {
 public:
  static constexpr const char* kDefaultSprite = "data/common/images/own_particle_256.png";
  // Bytes per particle in the vertex block: four vertices of position (3 floats), texture
  // coordinate (2) and colour (4).
  static constexpr uint32_t kPositionBytes = 48;
  static constexpr uint32_t kTexCoordBytes = 32;
  static constexpr uint32_t kColorBytes = 64;

  // One particle per point, all in `color`; an empty file name picks kDefaultSprite.
  Particles(const glm::vec3& color, const std::vector<glm::vec3>& points,
            const std::string& texture_file);
  ~Particles() override;

  // Draws with the fixed-function modelview and projection the caller loaded; the beat is
  // not used. Leaves the program in use and blending and the sprite's target enabled.
  void render(double beat) override;

  size_t particle_count() const { return _particles.size(); }
  GLuint buffer() const { return _buffer; }

  bool depth_sort = false;
  float size = 0.25f;  // edge length of a billboard in world units
  glm::mat4 model{1.0f};
  uint64_t draw_first = 0;
  uint64_t draw_count = 0;
  std::vector<float> alphas;  // empty, or one per particle

 private:
  void init(const std::string& texture_file);

  Texture _sprite;
  std::shared_ptr<ShaderProgram> _program;
  std::vector<Particle> _particles;
  glm::vec3 _color;
  GLuint _buffer = 0;
  std::vector<float> _block;  // client-side copy of the vertex buffer
  // Per-frame scratch, kept so that drawing allocates nothing once it has run.
  std::vector<glm::vec3> _placed;
  std::vector<size_t> _order;
  std::vector<float> _eye_z;
  uint32_t _position_section = 0;
  uint32_t _texcoord_section = 0;
  uint32_t _color_section = 0;
};

}  // namespace Effects
