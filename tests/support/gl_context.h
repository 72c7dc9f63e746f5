// A real window with an OpenGL 4.5 compatibility context for the tests that draw
// (label gl, run under Xvfb), with GLEW initialised and pixel read-back helpers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace testsupport {

class GLTestContext {
 public:
  // Creates (once per process) a 640x480 window with its context current; later calls
  // reuse it. Fails the calling test (ASSERT) when no context can be made.
  static GLTestContext& Get();
  int width() const { return _width; }
  int height() const { return _height; }
  // Binds the window's framebuffer, sets the viewport to the whole window and clears it.
  void Reset(float r = 0, float g = 0, float b = 0, float a = 0);
  void Swap();

 private:
  GLTestContext() = default;
  int _width = 640, _height = 480;
};

// RGBA8 of one pixel of the currently bound read framebuffer (origin bottom-left).
std::array<uint8_t, 4> ReadPixel(int x, int y);
// RGBA8 rows, bottom row first.
std::vector<uint8_t> ReadPixels(int x, int y, int width, int height);

}  // namespace testsupport
