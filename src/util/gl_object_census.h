// A count of the GL objects the process holds, for watching a long run for leaks. It asks
// GL itself about every name up to a bound (not the engine's own wrappers, so objects a
// wrapper forgot are counted too); that takes milliseconds, so it is for diagnostics only.
#pragma once

#include <cstddef>
#include <string>

struct GLObjectCensus {
  size_t textures = 0;
  size_t buffers = 0;
  size_t vertex_arrays = 0;
  size_t framebuffers = 0;
  size_t renderbuffers = 0;
  size_t programs = 0;
  size_t shaders = 0;
  size_t total() const {
    return textures + buffers + vertex_arrays + framebuffers + renderbuffers + programs + shaders;
  }
};

// Needs the GL context current.
GLObjectCensus TakeGLObjectCensus();

// With OXTRELLE_GL_CENSUS_SECONDS=<n> (n > 0) in the environment, writes a census line
// ("GL objects: ...") and a line of heap figures ("Heap: ...") on the first call and then
// at most every n seconds; without it, does nothing. The main loop calls it once per frame.
void WriteGLObjectCensusWhenDue();
