#include "objects3d/node_effects/particle_emitter/particle_emitter.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "util/camera/camera.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/weak_cache.h"
#include "util/texture/texture.h"

namespace NodeEffects {

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Emitters of the same sprite share its texture, and all emitters one program: nothing
// changes either after loading, and the draw sets every uniform itself.
std::shared_ptr<Texture> LoadSprite(const std::string& path) {
  static WeakCache<Texture> sprites;
  return sprites.Get(path, [&path] {
    auto sprite = std::make_shared<Texture>();
    sprite->load(path, true, true, GL_LINEAR, GL_LINEAR);
    return sprite;
  });
}

}  // namespace

bool ParticleEmitterActive(const ParticleEmitterSettings& s, float beat) {
  return beat >= s.startBeat && beat <= s.endBeat;  // NaN draws nothing
}

size_t ComputeParticles(const ParticleEmitterSettings& s, float beat, std::mt19937& generator,
                        std::vector<glm::vec3>& positions, std::vector<glm::vec4>& attributes) {
  const glm::vec3 D = s.target - s.source;
  const float L = glm::length(D);
  const bool usable = Finite(s.source) && Finite(s.target) && std::isfinite(s.angle) &&
                      std::isfinite(s.velMin) && std::isfinite(s.velMax) && std::isfinite(beat) &&
                      std::isfinite(s.gravity) && std::isfinite(s.centering) && L > 0.0f &&
                      std::isfinite(L) && s.velMax > 0.0f;
  if (!usable) {
    positions.clear();
    attributes.clear();
    return 0;
  }
  const size_t count = static_cast<size_t>(std::min(s.numParticles, kMaxEmitterParticles));
  generator.seed(s.seed);
  const auto fraction = [&generator] { return static_cast<float>(generator()) * 2.3283064e-10f; };
  const auto angle = [&generator] { return static_cast<float>(generator()) * 1.4629181e-9f; };

  const float g = s.gravity * 0.01f;
  const float c = s.centering * 0.001f;
  positions.resize(count);
  attributes.resize(count);
  const glm::vec3 d = D / L;
  const float R = std::tan(s.angle * 0.017453292f) * L;
  const float P = (beat - s.startBeat) + L / s.velMax;
  const float w = 0.2f * beat;

  for (size_t i = 0; i < count; ++i) {
    const float theta = angle();
    const float phi = 2.0f * fraction() - 1.0f;
    const glm::vec3 v(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
    glm::vec3 p = glm::cross(d, v);
    const float plen = glm::length(p);
    // v parallel to d leaves no perpendicular: any unit vector across d serves.
    p = plen > 1e-12f ? p / plen
                      : glm::normalize(glm::cross(d, std::abs(d.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
    const float a = angle();
    const float rho = std::sqrt(fraction()) * R;
    const glm::vec3 O = rho * (p * std::cos(a) + glm::cross(d, p) * std::sin(a));
    const glm::vec3 E = s.target + O - s.source;
    const float El = glm::length(E);
    const float speed = fraction() * (s.velMax - s.velMin) + s.velMin;
    const float distance = speed * P;
    float life = 1.0f;
    glm::vec3 position = s.source;
    if (El > 0.0f && distance / El >= 1.0f) {
      const float t = std::fmod(distance, El);
      position = s.source + E / El * t - glm::vec3(0.0f, g * t * t, 0.0f) - c * t * t * O;
      life = t / El;
    }
    positions[i] = position;
    const float fi = 1.2f * static_cast<float>(i);
    attributes[i] = glm::vec4(fi + std::sin(fi) * w, life, 0.0f, 0.0f);
  }
  return count;
}

ParticleEmitter::ParticleEmitter(Music* music_source)
    : music(music_source), texture(LoadSprite(settings.texture)), program(LoadShader()) {}

ParticleEmitter::~ParticleEmitter() = default;

std::shared_ptr<ShaderProgram> ParticleEmitter::LoadShader() {
  static WeakCache<ShaderProgram> programs;
  return programs.Get("particles", [] {
    return std::make_shared<ShaderProgram>("data/effects/particle_emitter/", "particles.vert",
                                           "particles.geom", "particles.frag");
  });
}

void ParticleEmitter::ApplySettings(ParticleEmitterSettings new_settings) {
  if (new_settings.texture != settings.texture) texture = LoadSprite(new_settings.texture);
  settings = std::move(new_settings);
}

void ParticleEmitter::Draw(RenderContext& context, const RenderContextDrawMode& mode,
                           const glm::mat4& view, const std::vector<glm::mat4>& world_matrices,
                           const std::shared_ptr<Camera>& camera) {
  static_cast<void>(context);
  drawn = 0;
  if (mode != RenderContextDrawMode::Normal && mode != RenderContextDrawMode::ShadowLighting) return;
  if (world_matrices.size() != 1) {
    OX_EXITF("Particle Emitter only supports exactly one transformation matrix currently, got {}",
             world_matrices.size());
  }
  if (!music) return;
  const float beat = static_cast<float>(music->get_beat());
  if (!ParticleEmitterActive(settings, beat)) return;
  const glm::mat4 MV = view * world_matrices[0];

  const size_t count = ComputeParticles(settings, beat, generator, positions, attributes);
  if (count == 0) return;
  const auto n = static_cast<uint32_t>(count);
  vertices.SetAttribute(VertexAttribPosition, 3, 3 * n, glm::value_ptr(positions[0]), 0);
  vertices.SetAttribute(VertexAttribTexCoord1, 4, 4 * n, glm::value_ptr(attributes[0]), 0);

  program->Use();
  program->SetUniformMat4("ProjectionMatrix", glm::value_ptr(camera->projection));
  program->SetUniformMat4("ModelViewMatrix", glm::value_ptr(MV));
  program->SetUniformInt("Texture", 0);
  program->SetUniformFloat("Size", settings.size);
  program->SetUniformFloat("GlobalAlpha", settings.alpha);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture ? texture->id : 0);
  if (texture && texture->id != 0) UseIsotropicFiltering(GL_TEXTURE_2D);

  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, settings.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  vertices.Draw(GL_POINTS);
  glPopAttrib();
  // A program with a points-only geometry stage left bound would make the next
  // triangle draw of anyone else fail.
  glUseProgram(0);
  drawn = count;
}

}  // namespace NodeEffects
