/*
 * Checks that the current GL context offers what the toolkit needs. Each test adds a readable name
 * to a list, and the fatal check joins that list into one exit message. The attribute limit is
 * cached separately for callers that lay out vertex attributes. Every function here needs a
 * current context with GLEW initialised.
 */
#include "util/gl_capabilities.h"

#include <cstdio>

#include <GL/glew.h>
#include <fmt/format.h>

#include "util/log.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

// The highest locations the toolkit's fixed numbering needs on every driver: the
// per-instance normal matrix ends at 15. Morph targets above that are refused per set.
constexpr int kRequiredAttribLocations = VertexAttribNormalMatrix + 4;

bool GLVersionAtLeast(int major, int minor) {
  GLint have_major = 0, have_minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &have_major);
  glGetIntegerv(GL_MINOR_VERSION, &have_minor);
  // Compares the major version first, so a 4.1 driver passes a 3.2 request because 4 > 3, whatever
  // the minor is.
  return have_major > major || (have_major == major && have_minor >= minor);
}

bool GLSLVersionAtLeast(int wanted) {
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  if (text == nullptr) return false;
  int major = 0, minor = 0;
  if (std::sscanf(text, "%d.%d", &major, &minor) != 2) return false;
  // Folds the version into one number: "4.60" gives 460, which passes a request for 420.
  return major * 100 + minor >= wanted;
}

}  // namespace

std::vector<std::string> MissingToolkitCapabilities() {
  std::vector<std::string> missing;
  auto need = [&missing](bool present, const char* name) {
    if (!present) missing.emplace_back(name);
  };
  need(GLSLVersionAtLeast(420), "GLSL 4.20");
  // GLEW leaves an entry point null when the driver lacks it, so a null pointer marks the feature
  // as missing.
  need(glCreateShader && glShaderSource && glCompileShader && glGetShaderiv &&
           glCreateProgram && glLinkProgram && glGetProgramiv,
       "shader objects");
  need(GLVersionAtLeast(3, 2), "geometry shaders");
  need(glGenVertexArrays && glBindVertexArray && glDeleteVertexArrays, "vertex array objects");
  need(glGenBuffers && glBufferData && glBufferSubData, "vertex buffer objects");
  need(glVertexAttribDivisor && glDrawArraysInstanced && glDrawElementsInstanced,
       "instanced arrays");

  // GL_QUADS and the fixed-function matrices exist only outside the core profile.
  GLint profile = 0;
  // The profile query exists only from 3.2 on; on older contexts profile stays 0 and counts as
  // compatibility.
  if (GLVersionAtLeast(3, 2)) glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  need((profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0, "compatibility profile");

  GLint attribs = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
  if (attribs < kRequiredAttribLocations) {
    missing.push_back(fmt::format("{} vertex attributes (driver has {})",
                                  kRequiredAttribLocations, attribs));
  }
  return missing;
}

void CheckToolkitCapabilities() {
  const std::vector<std::string> missing = MissingToolkitCapabilities();
  if (!missing.empty()) OX_EXITF("OpenGL feature missing: {}", fmt::join(missing, ", "));
}

int MaxVertexAttribLocations() {
  // Asked once; a zero answer (no context yet) is not remembered.
  static int max_attribs = 0;
  // Queries only while the cached value is not positive, so a call before a context exists returns
  // 0 and the next call asks again.
  if (max_attribs <= 0) {
    GLint n = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &n);
    max_attribs = static_cast<int>(n);
  }
  return max_attribs;
}
