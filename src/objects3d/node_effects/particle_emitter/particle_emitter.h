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

#include <glm/mat4x4.hpp>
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

// The parts of every particle's path that the beat does not move: the generator's draws
// for each particle and, from them, its point on the target disc, its direction and the
// length of its trip. They change only with the seed, the source, the target and the cone
// angle, so a stream keeps them between draws and only places the particles along their
// paths for each beat; a larger count extends them from where the generator stopped.
class ParticlePaths {
 public:
  // Brings the paths up to the settings, reseeding `generator` when the draws must start
  // again. Returns the particle count; 0 (nothing to draw) for settings that give no
  // defined direction or speed: source equal to target, a maximum speed that is not
  // positive, or values that are not finite.
  size_t Fit(const ParticleEmitterSettings& settings, std::mt19937& generator);

  struct Draws {  // a particle's five generator draws, as the path uses them
    float theta, phi, turn, radius_fraction, speed_fraction;
  };
  std::vector<Draws> draws;         // every particle drawn for the seed so far
  std::vector<glm::vec3> offsets;   // O: the particle's point on the disc, from its centre
  std::vector<glm::vec3> headings;  // E / |E|: direction from the source to that point
  std::vector<float> lengths;       // |E|: length of the trip
  std::vector<float> spin_turns;    // sin(1.2 i)

 private:
  bool _seeded = false;
  uint32_t _seed = 0;
  glm::vec3 _source{0.0f}, _target{0.0f};
  float _angle = 0.0f;
};

// The matrices a pass draws the sprites with.
struct ParticleView {
  glm::mat4 model_view{1.0f};
  glm::mat4 projection{1.0f};
};

// Places the `count` particles of `paths` for the beat: positions in node space and
// attributes (spin, life, 0, 0), in index order. With a view, only the particles whose
// sprite can reach a pixel are given (in their order): those under way (life strictly
// between 0 and 1; the others are drawn fully transparent) and whose sprite is not wholly
// outside the view volume. Returns how many were given.
size_t PlaceParticles(const ParticleEmitterSettings& settings, const ParticlePaths& paths,
                      size_t count, float beat, const ParticleView* view,
                      std::vector<glm::vec3>& positions, std::vector<glm::vec4>& attributes);

// Fills positions (node space) and attributes (spin, life, 0, 0) of every particle for the
// beat, from paths made afresh with `generator`. Returns the particle count (0 as Fit).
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
  ParticlePaths paths;
  // Leave out particles that cannot reach a pixel (transparent or outside the view)
  // before the upload; off, every particle of the stream goes to GL.
  bool leave_out_hidden = true;
  size_t drawn = 0;  // particles in the stream of the last Draw (0 when it drew nothing)
  size_t sent = 0;   // of those, how many went to GL
};

}  // namespace NodeEffects
