// The ASCII engine on a real context: where cells land in the 640 x 600 picture, what
// colours and glyphs they show, the framebuffer the engines share, and the show step.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gl/ascii_gl_fixture.h"
#include "util/fbo/fbo.h"

namespace {

using asciigl::AsciiGL;
using asciigl::kPalette;
using asciigl::Picture;
using asciigl::Rgb;

const Rgb kBlack = {0, 0, 0};

TEST_F(AsciiGL, CellsLandOnTheirPixelBlocks) {
  AsciiEngine engine;
  EXPECT_EQ(AsciiEngineInstances(), 1);
  const struct {
    int row, column, colour;
  } cells[] = {{0, 0, 12}, {0, 79, 10}, {49, 0, 9}, {49, 79, 14}, {3, 5, 13}, {25, 40, 7}};
  for (const auto& c : cells) SetCell(engine, c.row, c.column, 219, c.colour, 0);
  engine.Render(false);
  const Picture picture = ReadPicture();

  for (const auto& c : cells) {
    const std::string label = std::to_string(c.row) + "," + std::to_string(c.column);
    for (int y = 12 * c.row; y < 12 * c.row + 12; ++y) {
      for (int x = 8 * c.column; x < 8 * c.column + 8; ++x) {
        ASSERT_EQ(picture.At(x, y), kPalette[c.colour]) << label << " pixel " << x << "," << y;
      }
    }
    // Just outside the block the screen is black (character 0 on background 0).
    const int left = 8 * c.column - 1, right = 8 * c.column + 8;
    const int above = 12 * c.row - 1, below = 12 * c.row + 12;
    if (left >= 0) {
      EXPECT_EQ(picture.At(left, 12 * c.row + 5), kBlack) << label;
    }
    if (right < 640) {
      EXPECT_EQ(picture.At(right, 12 * c.row + 5), kBlack) << label;
    }
    if (above >= 0) {
      EXPECT_EQ(picture.At(8 * c.column + 3, above), kBlack) << label;
    }
    if (below < 600) {
      EXPECT_EQ(picture.At(8 * c.column + 3, below), kBlack) << label;
    }
  }
}

TEST_F(AsciiGL, FullBlockShowsTheForegroundWhateverTheBackground) {
  AsciiEngine engine;
  for (int bg = 0; bg < 16; ++bg) SetCell(engine, 10, bg, 219, 12, bg);
  // A background shows where the glyph is empty, the foreground nowhere.
  for (int bg = 0; bg < 16; ++bg) SetCell(engine, 20, bg, 32, 12, bg);
  engine.Render(false);
  const Picture picture = ReadPicture();
  for (int bg = 0; bg < 16; ++bg) {
    EXPECT_EQ(picture.At(8 * bg + 4, 12 * 10 + 6), (Rgb{255, 0, 0})) << "background " << bg;
    EXPECT_EQ(picture.At(8 * bg + 4, 12 * 20 + 6), kPalette[bg]) << "space on " << bg;
  }
}

TEST_F(AsciiGL, GlyphCellsMatchTheChart) {
  int w = 0, h = 0, n = 0;
  const auto& png = AsciiChartPng();
  stbi_uc* chart = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
  ASSERT_NE(chart, nullptr);
  std::vector<uint8_t> glyph_white(640 * 48);
  for (int i = 0; i < 640 * 48; ++i) glyph_white[i] = chart[i * 4] == 255;
  stbi_image_free(chart);

  // The 256 codes laid out as in the chart's first four cell rows, in two colour pairs.
  const struct { int fg, bg; } colours[] = {{15, 0}, {14, 1}};
  AsciiEngine engine;
  for (const auto& colour : colours) {
    for (int code = 0; code < 256; ++code)
      SetCell(engine, code / 80, code % 80, code, colour.fg, colour.bg);
    engine.Render(false);
    const Picture picture = ReadPicture();
    int mismatches = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int code = (y / 12) * 80 + x / 8;
        if (code > 255) continue;
        const Rgb expected = glyph_white[y * 640 + x] ? kPalette[colour.fg] : kPalette[colour.bg];
        if (picture.At(x, y) != expected && ++mismatches <= 5) {
          ADD_FAILURE() << "code " << code << " pixel " << x % 8 << "," << y % 12 << " in "
                        << colour.fg << " on " << colour.bg;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(AsciiGL, NewEngineAddsBlackOntoTheCurrentClearColour) {
  AsciiEngine engine;
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  engine.Render(false);
  glClearColor(0, 0, 0, 0);
  const Picture picture = ReadPicture();
  for (auto [x, y] : {std::pair{0, 0}, {320, 300}, {639, 599}}) {
    EXPECT_EQ(picture.At(x, y), (Rgb{51, 102, 153})) << x << "," << y;
  }
  // Render leaves its blending on and the depth test off for whatever draws next.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE);
  EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE);
}

TEST_F(AsciiGL, EnginesShareOneFramebufferThatGoesWithTheLast) {
  std::weak_ptr<FBO> first_framebuffer;
  {
    AsciiEngine a;
    AsciiEngine b;
    EXPECT_EQ(AsciiEngineInstances(), 2);
    EXPECT_EQ(a._target, b._target);
    EXPECT_EQ(a._target, AsciiEngineFramebuffer());
    first_framebuffer = a._target;

    SetCell(a, 5, 5, 219, 12, 0);
    a.Render(false);
    EXPECT_EQ(ReadPicture().At(44, 66), (Rgb{255, 0, 0}));
    b.Render(false);  // overwrites a's picture with its own, blank one
    EXPECT_EQ(ReadPicture().At(44, 66), kBlack);
  }
  EXPECT_EQ(AsciiEngineInstances(), 0);
  EXPECT_EQ(AsciiEngineFramebuffer(), nullptr);
  EXPECT_TRUE(first_framebuffer.expired());

  AsciiEngine again;
  EXPECT_EQ(AsciiEngineInstances(), 1);
  ASSERT_NE(AsciiEngineFramebuffer(), nullptr);
  EXPECT_EQ(again._target, AsciiEngineFramebuffer());
}

TEST_F(AsciiGL, ShowAddsThePictureIntoTheViewportOfTheBoundFramebuffer) {
  AsciiEngine engine;
  SetCell(engine, 0, 0, 219, 12, 0);

  // The caller's own framebuffer, 320 x 240, bound at the call.
  FBO target(320, 240, 5, 0);
  target.bind(true);
  const GLint bound = Integer(GL_DRAW_FRAMEBUFFER_BINDING);

  // The initial viewport (1, 1, 1, 1) shows the whole picture, here mostly the grey it
  // was cleared with, in a single pixel.
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  engine.Render(true);
  glClearColor(0, 0, 0, 0);
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), bound);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 1, 1, 1}));
  EXPECT_NEAR(testsupport::ReadPixel(1, 1)[1], 51, 2);
  EXPECT_EQ(testsupport::ReadPixel(2, 2)[1], 0);
  EXPECT_EQ(testsupport::ReadPixel(0, 0)[1], 0);

  // A rectangle at (40, 20) of 160 x 150: the top-left cell becomes a 2 x 3 red block at
  // the rectangle's top-left corner.
  glClear(GL_COLOR_BUFFER_BIT);
  engine._viewport[0] = 40;
  engine._viewport[1] = 20;
  engine._viewport[2] = 160;
  engine._viewport[3] = 150;
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);  // also clears the engine's picture
  engine.Render(true);
  glClearColor(0, 0, 0, 0);
  const auto corner = testsupport::ReadPixel(40, 20 + 150 - 1);
  EXPECT_EQ(corner[0], 255);
  const auto inside = testsupport::ReadPixel(120, 95);
  EXPECT_NEAR(inside[0], 51, 1);
  EXPECT_EQ(testsupport::ReadPixel(39, 95)[0], 0) << "left of the rectangle";
  EXPECT_EQ(testsupport::ReadPixel(200, 95)[0], 0) << "right of the rectangle";

  // Without a clear in between the show step adds again.
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  engine.Render(true);
  glClearColor(0, 0, 0, 0);
  EXPECT_NEAR(testsupport::ReadPixel(120, 95)[0], 102, 2);
  target.unbind();
}

TEST_F(AsciiGL, TexturesWithoutTheirStorageAreRefused) {
  AsciiEngine engine;
  EXPECT_NO_THROW(RequireTextureStorage(engine._frame, GL_RGBA8UI, "frame"));
  EXPECT_NO_THROW(RequireTextureStorage(engine._chart, GL_RGBA8, "chart"));

  Texture never_created;
  never_created.width = 80;
  never_created.height = 50;
  try {
    RequireTextureStorage(never_created, GL_RGBA8UI, "Failed to create ASCII frame texture!");
    ADD_FAILURE() << "a texture without a GL name was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to create ASCII frame texture!");
  }
  // Storage of another format or size than recorded is not what the engine asked for.
  EXPECT_THROW(RequireTextureStorage(engine._chart, GL_RGBA8UI, "format"), std::runtime_error);
  engine._frame.width = 81;
  EXPECT_THROW(RequireTextureStorage(engine._frame, GL_RGBA8UI, "size"), std::runtime_error);
  engine._frame.width = 80;
}

}  // namespace
