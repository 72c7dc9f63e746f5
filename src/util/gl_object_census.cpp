#include "util/gl_object_census.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "util/log.h"

namespace {

// Names are small integers handed out from 1 up; the scan goes well past the highest live
// name it found last time, and again further while live names turn up near its end.
GLuint g_bound = 1u << 14;

template <typename IsName>
size_t CountNames(IsName is_name, GLuint& highest) {
  size_t count = 0;
  for (GLuint name = 1; name <= g_bound; ++name) {
    if (is_name(name) == GL_TRUE) {
      ++count;
      highest = std::max(highest, name);
    }
  }
  return count;
}

}  // namespace

GLObjectCensus TakeGLObjectCensus() {
  for (;;) {
    GLuint highest = 0;
    GLObjectCensus c;
    c.textures = CountNames([](GLuint n) { return glIsTexture(n); }, highest);
    c.buffers = CountNames([](GLuint n) { return glIsBuffer(n); }, highest);
    c.vertex_arrays = CountNames([](GLuint n) { return glIsVertexArray(n); }, highest);
    c.framebuffers = CountNames([](GLuint n) { return glIsFramebuffer(n); }, highest);
    c.renderbuffers = CountNames([](GLuint n) { return glIsRenderbuffer(n); }, highest);
    c.programs = CountNames([](GLuint n) { return glIsProgram(n); }, highest);
    c.shaders = CountNames([](GLuint n) { return glIsShader(n); }, highest);
    if (highest <= g_bound / 2) return c;
    g_bound *= 2;
  }
}

void WriteGLObjectCensusWhenDue() {
  static const double period = [] {
    const char* value = std::getenv("OXTRELLE_GL_CENSUS_SECONDS");
    return value ? std::atof(value) : 0.0;
  }();
  if (!(period > 0.0)) return;
  using Clock = std::chrono::steady_clock;
  static Clock::time_point next = Clock::now();
  const Clock::time_point now = Clock::now();
  if (now < next) return;
  next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
  const GLObjectCensus c = TakeGLObjectCensus();
  Log("GL objects: {} in all; {} textures, {} buffers, {} vertex arrays, {} framebuffers, {} renderbuffers, "
      "{} programs, {} shaders",
      c.total(), c.textures, c.buffers, c.vertex_arrays, c.framebuffers, c.renderbuffers, c.programs, c.shaders);
}
