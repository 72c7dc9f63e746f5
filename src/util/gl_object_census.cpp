#include "util/gl_object_census.h"

#include <GL/glew.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
  // The C library's heap (all threads' arenas, the GL driver's too): what is allocated, in
  // blocks from the heap and in blocks of their own mappings, and what is free but kept in
  // the process; beside it the resident memory of the same moment.
  // Read once the frame's drawing is done, so that no work still in the driver's hands is
  // counted.
  glFinish();
  const struct mallinfo2 m = mallinfo2();
  long resident_pages = -1;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%*s %ld", &resident_pages) != 1) resident_pages = -1;
    std::fclose(statm);
  }
  const long page_kib = sysconf(_SC_PAGESIZE) / 1024;
  Log("Heap: {} KiB in use ({} KiB in own mappings), {} KiB free and kept; {} KiB resident",
      (m.uordblks + m.hblkhd) / 1024, m.hblkhd / 1024, m.fordblks / 1024,
      resident_pages < 0 ? -1 : resident_pages * page_kib);
}
