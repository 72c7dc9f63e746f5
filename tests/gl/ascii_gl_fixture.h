// Set-up shared by the ASCII engine's drawing tests: the test window's context, loose
// data files with the engine's shaders, a fake clock for the effects, and read-back of
// the shared 640 x 600 picture.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gl/texture_gl_fixture.h"
#include "util/ascii/asciiclock.h"
#include "util/ascii/asciiengine.h"
#include "util/ascii/asciifire.h"
#include "util/ascii/rotozoom.h"

namespace asciigl {

using Rgb = std::array<int, 3>;

inline constexpr Rgb kPalette[16] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},  {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},    {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

// The picture as RGB rows, addressed with y counted from the top as the screen is.
class Picture {
 public:
  explicit Picture(std::vector<uint8_t> bottom_up) : _pixels(std::move(bottom_up)) {}
  Rgb At(int x, int y_from_top) const {
    const size_t at =
        (static_cast<size_t>(AsciiEngine::kHeight - 1 - y_from_top) * AsciiEngine::kWidth + x) * 4;
    return {_pixels[at], _pixels[at + 1], _pixels[at + 2]};
  }

 private:
  std::vector<uint8_t> _pixels;
};

class AsciiGL : public texgl::GLFixture {
 protected:
  void SetUp() override {
    texgl::GLFixture::SetUp();
    CopyData("data/util/ascii/asciiengine.vert");
    CopyData("data/util/ascii/asciiengine.frag");
    SetAsciiClock([this] { return now_; });
    AsciiFire::ResetStepClock();
    RotoZoom::ResetStepClock();
  }
  void TearDown() override {
    SetAsciiClock({});
    AsciiFire::ResetStepClock();
    RotoZoom::ResetStepClock();
    glDisable(GL_BLEND);
    texgl::GLFixture::TearDown();
  }

  // The last rendered picture of the shared framebuffer.
  static Picture ReadPicture() {
    const std::shared_ptr<FBO> fbo = AsciiEngineFramebuffer();
    EXPECT_TRUE(fbo);
    if (!fbo) return Picture(std::vector<uint8_t>(AsciiEngine::kWidth * AsciiEngine::kHeight * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    Picture picture(testsupport::ReadPixels(0, 0, AsciiEngine::kWidth, AsciiEngine::kHeight));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return picture;
  }

  static void SetCell(AsciiEngine& e, int row, int column, int character, int fg, int bg) {
    e._screen[AsciiEngine::kCharacter][row][column] = static_cast<uint8_t>(character);
    e._screen[AsciiEngine::kForeground][row][column] = static_cast<uint8_t>(fg);
    e._screen[AsciiEngine::kBackground][row][column] = static_cast<uint8_t>(bg);
  }

  uint32_t now_ = 100000;
};

}  // namespace asciigl
