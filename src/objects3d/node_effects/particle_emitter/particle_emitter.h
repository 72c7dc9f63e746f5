// A stream of textured point sprites flying from a source point towards a disc around a
// target point (rocket exhaust, fumes, smoke), hung on a scene node. The particles are a
// pure function of the music time and the settings: the generator is reseeded at every
// draw, so the stream is the same at any time position, also after a jump.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "objects3d/node_effects/node_effect.h"
#include "util/easydraw/easydrawcustom.h"

class Music;
class ShaderProgram;
class Texture;

struct ParticleEmitterSettings {
  glm::vec3 source{0.0f, 0.0f, 0.0f};
  glm::vec3 target{-15.0f, 0.0f, 0.0f};
  float angle = 25.0f;  // half-angle of the spread cone, degrees
  float velMin = 0.1f;  // units per beat
  float velMax = 3.5f;
  uint64_t numParticles = 15000;
  float size = 1.0f;
  std::string texture = "data/effects/particle_emitter/smoke_particle_transparent.png";
  float startBeat = 0.0f;
  float endBeat = 99999.0f;
  float alpha = 0.1f;
  bool additive = true;
  float gravity = 0.0f;    // scaled by 0.01
  float centering = 0.0f;  // scaled by 0.001
  uint32_t seed = 324873;
};

namespace NodeEffects {

// Most particles one emitter computes and uploads; a larger count (a negative track value
// turned unsigned, say) is held to this instead of allocating gigabytes.
inline constexpr uint64_t kMaxEmitterParticles = 1000000;

// Whether the emitter draws at this beat (start and end included).
bool ParticleEmitterActive(const ParticleEmitterSettings& settings, float beat);

// Fills positions (node space) and attributes (spin, life, 0, 0) for the beat, reseeding
// `generator`. Returns the particle count; 0 (nothing to draw) for settings that give no
// defined direction or speed: source equal to target, a maximum speed that is not
// positive, or values that are not finite.
size_t ComputeParticles(const ParticleEmitterSettings& settings, float beat, std::mt19937& generator,
                        std::vector<glm::vec3>& positions, std::vector<glm::vec4>& attributes);

class ParticleEmitter : public NodeEffect {
 public:
  explicit ParticleEmitter(Music* music);
  ~ParticleEmitter() override;

  static std::shared_ptr<ShaderProgram> LoadShader();
  // Copies the settings; a new texture path loads a new sprite.
  void ApplySettings(ParticleEmitterSettings new_settings);
  // Replaces the sprite (shared with whoever else holds it).
  void SetTexture(std::shared_ptr<Texture> sprite) { texture = std::move(sprite); }

  void Draw(RenderContext& context, const RenderContextDrawMode& mode, const glm::mat4& view,
            const std::vector<glm::mat4>& world_matrices,
            const std::shared_ptr<Camera>& camera) override;
  bool IsDeferred() override { return true; }

  ParticleEmitterSettings settings;
  Music* music;
  std::shared_ptr<Texture> texture;
  std::shared_ptr<ShaderProgram> program;
  VertexAttributeSet vertices;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec4> attributes;
  std::mt19937 generator;
  size_t drawn = 0;  // particles drawn by the last Draw (0 when it drew nothing)
};

}  // namespace NodeEffects
