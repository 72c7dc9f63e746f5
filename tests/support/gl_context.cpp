#include "support/gl_context.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/window.h"
#include "util/gl_window.h"

namespace testsupport {

GLTestContext& GLTestContext::Get() {
  static GLTestContext* context = [] {
    // A shared X server under a parallel test run can refuse a connection for a moment
    // (a server reset between two clients): try a few times before giving up.
    std::string error;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300 * attempt));
      if (OpenGLWindow("oxtrelle gl test", 640, 480, error)) {
        return new GLTestContext();  // lives until the process ends, like the context
      }
      std::fprintf(stderr, "GL test window, attempt %d: %s\n", attempt + 1, error.c_str());
    }
    // Without a context no fixture can set up or tear down: stop here with the reason
    // rather than let a tear-down call into GL without one.
    std::fprintf(stderr, "GL tests need an X server with OpenGL: %s\n", error.c_str());
    std::fflush(stderr);
    std::_Exit(2);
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
