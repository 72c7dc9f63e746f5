#include "objects3d/node_effects/particle_emitter/particle_emitter.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

bool Finite(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// Bit for bit: the paths are kept only for exactly the values they were made from.
template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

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

// The view volume of `projection` as six planes over eye-space points (x, y, z, w):
// a point is inside where every plane gives a value of 0 or more.
std::array<glm::vec4, 6> ClipPlanes(const glm::mat4& projection) {
  const glm::vec4 row0(projection[0][0], projection[1][0], projection[2][0], projection[3][0]);
  const glm::vec4 row1(projection[0][1], projection[1][1], projection[2][1], projection[3][1]);
  const glm::vec4 row2(projection[0][2], projection[1][2], projection[2][2], projection[3][2]);
  const glm::vec4 row3(projection[0][3], projection[1][3], projection[2][3], projection[3][3]);
  return {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
}

// Whether a sprite centred on `eye` (eye space) with corners up to `reach` away in its
// own plane (x and y of eye space) lies wholly outside one of the planes, so that
// clipping leaves nothing of it. The margin covers the difference between this
// arithmetic and the GPU's, with room to spare.
bool SpriteOutside(const std::array<glm::vec4, 6>& planes, const glm::vec4& eye, float reach) {
  for (const glm::vec4& p : planes) {
    const float value = p.x * eye.x + p.y * eye.y + p.z * eye.z + p.w * eye.w;
    const float spread = (std::fabs(p.x) + std::fabs(p.y)) * reach;
    const float scale = std::fabs(p.x * eye.x) + std::fabs(p.y * eye.y) + std::fabs(p.z * eye.z) +
                        std::fabs(p.w * eye.w) + spread;
    if (value + spread * 1.001f + scale * 1e-4f < 0.0f) return true;
  }
  return false;
}

}  // namespace

bool ParticleEmitterActive(const ParticleEmitterSettings& s, float beat) {
  return beat >= s.startBeat && beat <= s.endBeat;  // NaN draws nothing
}

size_t ParticlePaths::Fit(const ParticleEmitterSettings& s, std::mt19937& generator) {
  const glm::vec3 D = s.target - s.source;
  const float L = glm::length(D);
  const bool usable = Finite(s.source) && Finite(s.target) && std::isfinite(s.angle) &&
                      std::isfinite(s.velMin) && std::isfinite(s.velMax) &&
                      std::isfinite(s.gravity) && std::isfinite(s.centering) && L > 0.0f &&
                      std::isfinite(L) && s.velMax > 0.0f;
  if (!usable) return 0;
  const size_t count = static_cast<size_t>(std::min(s.numParticles, kMaxEmitterParticles));

  if (!_seeded || _seed != s.seed) {
    generator.seed(s.seed);
    draws.clear();
    offsets.clear();
    _seeded = true;
    _seed = s.seed;
  }
  if (!SameBits(_source, s.source) || !SameBits(_target, s.target) || !SameBits(_angle, s.angle)) {
    offsets.clear();  // every path goes elsewhere
    _source = s.source;
    _target = s.target;
    _angle = s.angle;
  }
  // The generator stands after the draws of draws.size() particles.
  const auto fraction = [&generator] { return static_cast<float>(generator()) * 2.3283064e-10f; };
  const auto angle = [&generator] { return static_cast<float>(generator()) * 1.4629181e-9f; };
  while (draws.size() < count) {
    Draws r{};
    r.theta = angle();
    r.phi = 2.0f * fraction() - 1.0f;
    r.turn = angle();
    r.radius_fraction = std::sqrt(fraction());
    r.speed_fraction = fraction();
    draws.push_back(r);
  }
  while (spin_turns.size() < count) spin_turns.push_back(std::sin(1.2f * static_cast<float>(spin_turns.size())));

  const glm::vec3 d = D / L;
  const float R = std::tan(s.angle * 0.017453292f) * L;
  const size_t known = offsets.size();
  if (known < count) {
    offsets.resize(count);
    headings.resize(count);
    lengths.resize(count);
  }
  for (size_t i = known; i < count; ++i) {
    const Draws& r = draws[i];
    const glm::vec3 v(std::cos(r.phi) * std::sin(r.theta), std::sin(r.phi) * std::sin(r.theta),
                      std::cos(r.theta));
    glm::vec3 p = glm::cross(d, v);
    const float plen = glm::length(p);
    // v parallel to d leaves no perpendicular: any unit vector across d serves.
    p = plen > 1e-12f ? p / plen
                      : glm::normalize(glm::cross(d, std::abs(d.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
    const float rho = r.radius_fraction * R;
    const glm::vec3 O = rho * (p * std::cos(r.turn) + glm::cross(d, p) * std::sin(r.turn));
    const glm::vec3 E = s.target + O - s.source;
    const float El = glm::length(E);
    offsets[i] = O;
    lengths[i] = El;
    headings[i] = El > 0.0f ? E / El : glm::vec3(0.0f);
  }
  return count;
}

size_t PlaceParticles(const ParticleEmitterSettings& s, const ParticlePaths& paths, size_t count,
                      float beat, const ParticleView* view, std::vector<glm::vec3>& positions,
                      std::vector<glm::vec4>& attributes) {
  count = std::min({count, paths.offsets.size(), paths.draws.size(), paths.spin_turns.size()});
  positions.resize(count);
  attributes.resize(count);
  const float g = s.gravity * 0.01f;
  const float c = s.centering * 0.001f;
  const float L = glm::length(s.target - s.source);
  const float P = (beat - s.startBeat) + L / s.velMax;
  const float w = 0.2f * beat;

  // Sprites are at most Size x 1 across (fully grown), turned by their spin: every
  // corner lies within half the diagonal of that square from the centre.
  std::array<glm::vec4, 6> planes{};
  const bool frustum = view && Finite(view->model_view) && Finite(view->projection) &&
                       std::isfinite(s.size);
  if (frustum) planes = ClipPlanes(view->projection);

  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    const float speed = paths.draws[i].speed_fraction * (s.velMax - s.velMin) + s.velMin;
    const float distance = speed * P;
    const float El = paths.lengths[i];
    float life = 1.0f;
    glm::vec3 position = s.source;
    if (El > 0.0f && distance / El >= 1.0f) {
      const float t = std::fmod(distance, El);
      position = s.source + paths.headings[i] * t - glm::vec3(0.0f, g * t * t, 0.0f) -
                 c * t * t * paths.offsets[i];
      life = t / El;
    }
    if (view) {
      // The sprite fades in from life 0 and out towards life 1: at either end it is clear.
      if (life <= 0.0f || life >= 1.0f) continue;
      if (frustum) {
        const float reach = std::fabs(s.size * (0.35f + 0.65f * life) * 0.5f) * 1.4142136f;
        if (SpriteOutside(planes, view->model_view * glm::vec4(position, 1.0f), reach)) continue;
      }
    }
    const float fi = 1.2f * static_cast<float>(i);
    positions[n] = position;
    attributes[n] = glm::vec4(fi + paths.spin_turns[i] * w, life, 0.0f, 0.0f);
    ++n;
  }
  positions.resize(n);
  attributes.resize(n);
  return n;
}

size_t ComputeParticles(const ParticleEmitterSettings& s, float beat, std::mt19937& generator,
                        std::vector<glm::vec3>& positions, std::vector<glm::vec4>& attributes) {
  ParticlePaths paths;
  const size_t count = std::isfinite(beat) ? paths.Fit(s, generator) : 0;
  return PlaceParticles(s, paths, count, beat, nullptr, positions, attributes);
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
  sent = 0;
  if (mode != RenderContextDrawMode::Normal && mode != RenderContextDrawMode::ShadowLighting) return;
  if (world_matrices.size() != 1) {
    OX_EXITF("Particle Emitter only supports exactly one transformation matrix currently, got {}",
             world_matrices.size());
  }
  if (!music) return;
  const float beat = static_cast<float>(music->get_beat());
  if (!ParticleEmitterActive(settings, beat)) return;
  const glm::mat4 MV = view * world_matrices[0];

  const size_t count = paths.Fit(settings, generator);
  if (count == 0) return;
  // A global alpha of 0 or less leaves every sprite fully transparent.
  const bool any_shows = !leave_out_hidden || !(settings.alpha <= 0.0f);
  const ParticleView pass_view{MV, camera->projection};
  const size_t n = any_shows ? PlaceParticles(settings, paths, count, beat,
                                              leave_out_hidden ? &pass_view : nullptr, positions,
                                              attributes)
                             : 0;
  drawn = count;
  sent = n;
  if (n == 0) return;
  vertices.SetAttribute(VertexAttribPosition, 3, static_cast<uint32_t>(3 * n), glm::value_ptr(positions[0]), 0);
  vertices.SetAttribute(VertexAttribTexCoord1, 4, static_cast<uint32_t>(4 * n), glm::value_ptr(attributes[0]), 0);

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
}

}  // namespace NodeEffects
