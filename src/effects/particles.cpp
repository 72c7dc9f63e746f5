/*
 * Builds one billboard per input point and draws them all with one buffer upload and one quad
 * draw. The constructor copies the points into particles. init then loads the sprite, builds the
 * billboard shader and sizes the vertex block from the particle count. render places each particle
 * through the model matrix and can order them by eye depth. It then refills the block as three
 * sections (positions, texture corners, colours) and streams it to the one buffer. The vertex
 * shader spreads each quad's four copies of the centre along the camera's right and up axes.
 */
#include "effects/particles.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include <glm/gtc/type_ptr.hpp>

#include "util/log.h"
#include "util/random.h"
#include "util/shaderprogram/shaderconstructor.h"
#include "util/shaderprogram/shaderprogram.h"

namespace Effects {

// Example with 10 particles: (0, 0) gives {0, 10}; (3, 3) gives {3, 7}; (2, 5) gives {2, 5}; (8,
// 5) gives {8, 2}, since only two are left; (12, 1) gives {0, 0}.
ParticleRange ParticleDrawRange(uint64_t first, uint64_t count, uint64_t particles) {
  if (first >= particles) return {};
  const uint64_t left = particles - first;
  return {first, first == count ? left : std::min(count, left)};
}

std::vector<size_t> ParticleDepthOrder(const std::vector<float>& eye_z) {
  std::vector<size_t> order(eye_z.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // stable_sort keeps equal depths in index order, so ties never swap places from one frame to the
  // next.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return eye_z[a] < eye_z[b]; });
  return order;
}

Particles::Particles(const glm::vec3& color, const std::vector<glm::vec3>& points,
                     const std::string& texture_file)
    : _color(color) {
  _particles.reserve(points.size());
  // origin, position and previous all start at the point and velocity at zero; every particle
  // takes the single colour.
  for (const glm::vec3& p : points) _particles.push_back({p, p, p, glm::vec3(0.0f), color});
  init(texture_file);
}

Particles::~Particles() {
  // The buffer name stays 0 until init has generated one.
  if (_buffer != 0) glDeleteBuffers(1, &_buffer);
}

void Particles::init(const std::string& texture_file) {
  SeedRandom(7);
  const std::string file = texture_file.empty() ? kDefaultSprite : texture_file;
  if (!_sprite.load(file, true, true, GL_LINEAR, GL_LINEAR)) OX_EXIT("Failed to load texture");
  // Billboards always face the camera, so anisotropic filtering, which the texture service
  // turns on for every mipmapped texture, buys nothing here; on a software rasteriser it
  // costs most of the drawing time.
  if (GLEW_EXT_texture_filter_anisotropic) {
    glBindTexture(_sprite._tex_target, _sprite.id);
    glTexParameterf(_sprite._tex_target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    glBindTexture(_sprite._tex_target, 0);
  }

  // The shader expects each quad corner to carry the centre as its vertex and its corner (0 or 1
  // per axis) as its texture coordinate. Subtracting 0.5 gives offsets of plus or minus 0.5, so
  // `size` is the full edge length.
  auto c = std::make_shared<ShaderConstructor>("EffectsParticles", 120);
  c->AddVertexGlobals("uniform vec3 right;");
  c->AddVertexGlobals("uniform vec3 up;");
  c->AddVertexGlobals("uniform float size;");
  c->AddVertexBody(
      "\t/* Rotate billboards to face eye coords */\tfloat rsign = gl_MultiTexCoord0.x - 0.5;"
      "\tfloat usign = gl_MultiTexCoord0.y - 0.5;"
      "\tvec3 vert = vec3( gl_Vertex ) + ( right * rsign + up * usign ) * size;"
      "\tgl_Position = gl_ModelViewProjectionMatrix * vec4( vert, gl_Vertex.w );"
      "\tgl_TexCoord[0] = gl_MultiTexCoord0;"
      "\t/* Make sure we pass on the glColor values from the GL state */"
      "\tgl_FrontColor = gl_Color;");
  c->AddFragmentGlobals("uniform sampler2D texture;");
  c->AddFragmentBody("gl_FragColor = texture2D( texture, gl_TexCoord[0].xy ) * gl_Color;");
  _program = std::make_shared<ShaderProgram>(c);

  size = 0.25f;
  depth_sort = false;
  // The section sizes are 32-bit byte counts; a point list that does not fit is refused.
  const size_t n = _particles.size();
  // Each particle takes 48 + 32 + 64 = 144 bytes, so this check keeps the whole block within 32
  // bits and none of the section products below can wrap.
  if (n > std::numeric_limits<uint32_t>::max() / (kPositionBytes + kTexCoordBytes + kColorBytes)) {
    OX_EXITF("Too many particles ({})", n);
  }
  _position_section = kPositionBytes * static_cast<uint32_t>(n);
  _texcoord_section = kTexCoordBytes * static_cast<uint32_t>(n);
  _color_section = kColorBytes * static_cast<uint32_t>(n);
  // Example for 1000 particles: sections of 48000, 32000 and 64000 bytes, and a block of 36000
  // floats. Positions come first, then texture corners, then colours, matching the offsets render
  // gives the pointers.
  _block.assign((_position_section + _texcoord_section + _color_section) / sizeof(float), 0.0f);
  glGenBuffers(1, &_buffer);
}

void Particles::render(double) {
  const size_t n = _particles.size();

  glEnable(GL_BLEND);
  glDisable(GL_COLOR_MATERIAL);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(_sprite._tex_target, _sprite.id);
  glEnable(_sprite._tex_target);

  glm::mat4 modelview;
  glGetFloatv(GL_MODELVIEW_MATRIX, glm::value_ptr(modelview));
  const float* mv = glm::value_ptr(modelview);
  _program->Use();
  // With column-major storage, elements 0, 4, 8 and 1, 5, 9 are the first two rows of the
  // modelview rotation: the camera's right and up axes in the space the vertices are given in. A
  // uniform location below 0 is skipped.
  if (const int at = _program->GetUniformLocation("right"); at >= 0) {
    glUniform3f(at, mv[0], mv[4], mv[8]);
  }
  if (const int at = _program->GetUniformLocation("up"); at >= 0) {
    glUniform3f(at, mv[1], mv[5], mv[9]);
  }
  _program->SetUniformFloat("size", size);

  // Additive blending: overlapping sprites brighten each other instead of covering.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  // Alphas are looked up by particle index, not by drawing order, so the list must match the
  // particle count exactly.
  if (!alphas.empty() && alphas.size() != n) {
    OX_EXITF("Particle alphas specified, but does not match particles size ({} vs {})",
             alphas.size(), n);
  }

  // Positions after the model matrix, in drawing order.
  _placed.resize(n);
  // The model matrix is applied here on the CPU, so the GL modelview carries only the camera; that
  // is why right and up taken from it line up with the placed points.
  for (size_t i = 0; i < n; ++i) _placed[i] = glm::vec3(model * glm::vec4(_particles[i].position, 1.0f));
  if (depth_sort) {
    glEnable(GL_DEPTH_TEST);
    _eye_z.resize(n);
    // Eye z uses the modelview alone, because the model matrix is already in _placed.
    for (size_t i = 0; i < n; ++i) _eye_z[i] = (modelview * glm::vec4(_placed[i], 1.0f)).z;
    _order = ParticleDepthOrder(_eye_z);
  } else {
    glDisable(GL_DEPTH_TEST);
    _order.resize(n);
    // Without sorting, particles are drawn in their stored order.
    std::iota(_order.begin(), _order.end(), size_t{0});
  }

  static constexpr float kCorners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  float* positions = _block.data();
  float* texcoords = positions + _position_section / sizeof(float);
  float* colors = texcoords + _texcoord_section / sizeof(float);
  for (size_t k = 0; k < n; ++k) {
    // k counts drawing order, so with depth sorting on, draw_first and draw_count pick by depth
    // rank, not by particle index.
    const size_t i = _order[k];
    const float a = alphas.empty() ? 1.0f : alphas[i];
    // All four corners share the centre and the colour; only the texture corner differs.
    for (int v = 0; v < 4; ++v) {
      *positions++ = _placed[i].x;
      *positions++ = _placed[i].y;
      *positions++ = _placed[i].z;
      *texcoords++ = kCorners[v * 2];
      *texcoords++ = kCorners[v * 2 + 1];
      *colors++ = _color.r;
      *colors++ = _color.g;
      *colors++ = _color.b;
      *colors++ = a;
    }
  }

  // Client arrays belong to the default vertex array; a set left bound by other drawing
  // must not take them over.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, _buffer);
  // The whole block is sent again every frame, even when only a range is drawn.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_block.size() * sizeof(float)),
               _block.empty() ? nullptr : _block.data(), GL_STREAM_DRAW);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  // With a buffer bound, the pointer arguments are byte offsets into it: texture corners start
  // after the position section, and colours after both.
  glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(uintptr_t{_position_section}));
  glColorPointer(4, GL_FLOAT, 0,
                 reinterpret_cast<const void*>(uintptr_t{_position_section} + _texcoord_section));

  const ParticleRange range = ParticleDrawRange(draw_first, draw_count, n);
  if (range.number > 0) {
    // Each particle is four vertices, so a range starting at 3 with number 2 draws vertices 12 to
    // 19.
    glDrawArrays(GL_QUADS, static_cast<GLint>(range.start * 4), static_cast<GLsizei>(range.number * 4));
  }

  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace Effects
