#include "support/gl_context.h"

#include <GL/glew.h>

#include <stdexcept>
#include <string>

#include "platform/window.h"
#include "util/gl_window.h"

namespace testsupport {

GLTestContext& GLTestContext::Get() {
  static GLTestContext* context = [] {
    std::string error;
    if (!OpenGLWindow("oxtrelle gl test", 640, 480, error)) throw std::runtime_error(error);
    return new GLTestContext();  // lives until the process ends, like the context
  }();
  return *context;
}

void GLTestContext::Reset(float r, float g, float b, float a) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  glViewport(0, 0, _width, _height);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GLTestContext::Swap() { platform::SwapWindowBuffers(platform::MainWindow()); }

std::array<uint8_t, 4> ReadPixel(int x, int y) {
  std::array<uint8_t, 4> p{};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

std::vector<uint8_t> ReadPixels(int x, int y, int width, int height) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

}  // namespace testsupport
