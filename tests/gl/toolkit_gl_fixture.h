// Shared set-up for the GL toolkit's drawing tests: a cleared window with neutral state,
// fatal errors as exceptions, a small RAII texture and pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/gl_context.h"
#include "support/test_support.h"

using testsupport::FatalMessage;

namespace gltoolkit {

using Pixel = std::array<uint8_t, 4>;

class ToolkitGLTest : public ::testing::Test {
 protected:
  // Fetches the shared context, clears it to transparent black and turns off program, vertex
  // array, depth, blend, cull and scissor state, so every test starts from the same fill-mode
  // pipeline on texture unit 0.
  void SetUp() override {
    gl_ = &testsupport::GLTestContext::Get();
    gl_->Reset(0, 0, 0, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glActiveTexture(GL_TEXTURE0);
    // glGetError reports one pending flag per call, so this loops until none is left; without it,
    // an error left by an earlier test would make this test's TearDown fail.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  // Only one error flag is read here, so a test that raises several is reported once.
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }


  // Points at the shared context returned by Get; the fixture neither creates nor deletes it.
  testsupport::GLTestContext* gl_ = nullptr;
  // As a member it is built before SetUp runs and destroyed after TearDown, so it spans the whole
  // test body.
  testsupport::ThrowOnFatal fatal_;
};

// A 2D RGBA8 texture with nearest filtering, rows given bottom first.
class TestTexture {
 public:
  // rgba must hold width * height * 4 bytes. The unpack alignment stays at 1 after construction,
  // and the texture stays bound on the active unit.
  TestTexture(int width, int height, const std::vector<uint8_t>& rgba) {
    glGenTextures(1, &_name);
    glBindTexture(GL_TEXTURE_2D, _name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    // The default minifying filter uses mipmaps, and with only level 0 the texture would be
    // incomplete; nearest filtering and edge clamping also return texels unblended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Copies are deleted so that each texture name is deleted exactly once.
  ~TestTexture() { glDeleteTextures(1, &_name); }
  TestTexture(const TestTexture&) = delete;
  TestTexture& operator=(const TestTexture&) = delete;
  GLuint name() const { return _name; }

 private:
  GLuint _name = 0;
};

// Compares red, green and blue; the window may have no alpha channel to read back.
inline bool Near(const Pixel& p, const Pixel& want, int tolerance = 1) {
  // Alpha is skipped. With the default tolerance, 254 against 255 passes and 253 fails.
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int(p[i]) - int(want[i])) > tolerance) return false;
  }
  return true;
}

// An RGBA8 colour target of its own, for reading back alpha exactly; bound while alive.
class TestTarget {
 public:
  // The zero-filled vector gives the colour texture defined storage. The framebuffer is left
  // bound, with the viewport set to the target's size.
  TestTarget(int width, int height) : _texture(width, height, std::vector<uint8_t>(size_t(width) * height * 4)) {
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture.name(), 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Rebinds the window's framebuffer and its back buffers before deleting the framebuffer object;
  // the viewport keeps the target's size.
  ~TestTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glDeleteFramebuffers(1, &_fbo);
  }
  TestTarget(const TestTarget&) = delete;
  TestTarget& operator=(const TestTarget&) = delete;
  // Queries whichever framebuffer is bound now, so the answer concerns this target only while it
  // is alive and bound.
  bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

 private:
  TestTexture _texture;
  GLuint _fbo = 0;
};

// Prints all four channels, including the alpha that Near ignores.
inline std::string Show(const Pixel& p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
         ", " + std::to_string(p[3]) + ")";
}

// The variadic tail lets a braced colour with commas, such as {0, 255, 0, 255}, pass through the
// macro as one argument; do/while(0) makes the macro a single statement.
#define EXPECT_PIXEL(x, y, ...)                                                   \
  do {                                                                            \
    const ::gltoolkit::Pixel got_ = testsupport::ReadPixel((x), (y));             \
    const ::gltoolkit::Pixel want_ = __VA_ARGS__;                                 \
    EXPECT_TRUE(::gltoolkit::Near(got_, want_))                                   \
        << "pixel (" << (x) << ", " << (y) << ") is " << ::gltoolkit::Show(got_)  \
        << ", expected " << ::gltoolkit::Show(want_);                             \
  } while (0)

}  // namespace gltoolkit
