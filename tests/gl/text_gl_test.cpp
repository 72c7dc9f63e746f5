// Text drawn with DejaVu Sans through both font types, located by reading pixels back.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <FTGL/ftgl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "support/gl_context.h"
#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/text/text.h"

namespace {

const char* kFont = "data/fonts/test.ttf";

struct Box {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  int count = 0;
};

// Bounds of the pixels whose `channel` is above 100 (x1 and y1 exclusive).
Box LitBox(int channel) {
  const auto& gl = testsupport::GLTestContext::Get();
  const auto pixels = testsupport::ReadPixels(0, 0, gl.width(), gl.height());
  Box box;
  for (int y = 0; y < gl.height(); ++y) {
    for (int x = 0; x < gl.width(); ++x) {
      if (pixels[(static_cast<size_t>(y) * gl.width() + x) * 4 + channel] > 100) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x + 1);
        box.y1 = std::max(box.y1, y + 1);
        ++box.count;
      }
    }
  }
  return box;
}

void ExpectBoxNear(const Box& got, float x0, float y0, float x1, float y1, float tolerance,
                   const std::string& label) {
  EXPECT_NEAR(got.x0, x0, tolerance) << label;
  EXPECT_NEAR(got.y0, y0, tolerance) << label;
  EXPECT_NEAR(got.x1, x1, tolerance) << label;
  EXPECT_NEAR(got.y1, y1, tolerance) << label;
}

class TextGL : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::GLTestContext::Get().Reset();
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    std::filesystem::create_directories(dir.path() / "data/fonts");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.path() / kFont);
    glDisable(GL_BLEND);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    glUseProgram(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ResetDataFileService();
    testsupport::GLTestContext::Get().Reset();
  }
  // Clears the window and prepares `text` for a viewport of width x height at (0, 0).
  static void Begin(Text& text, int width, int height) {
    testsupport::GLTestContext::Get().Reset();
    text.Reshape(width, height);
    text.SetGlState();
  }


  testsupport::TempDir dir{true};
  testsupport::ThrowOnFatal fatal;
};

}  // namespace

TEST_F(TextGL, PrintLandsAtTheFractionAndScalesWithTheViewport) {
  struct Case {
    int type, width, height;
    float x, y, x_scale;
  } cases[] = {
      {TextFontBuffer, 640, 480, 0.5f, 0.5f, 1.0f},  {TextFontBuffer, 320, 240, 0.5f, 0.5f, 1.0f},
      {TextFontBuffer, 640, 480, 0.25f, 0.1f, 2.0f}, {TextFontOutline, 640, 480, 0.5f, 0.5f, 1.0f},
      {TextFontOutline, 320, 240, 0.2f, 0.7f, 1.0f},
  };
  for (const Case& c : cases) {
    Text text(kFont, c.type, 120);
    // Measured after Render: FTGL's bounding boxes follow the rendered glyph metrics.
    Begin(text, c.width, c.height);
    text.Print(c.x, c.y, c.x_scale, "%s", "H");
    const Box got = LitBox(0);
    const FTBBox glyph = text.GetFont()->BBox("H");
    const float u = c.width / 1280.0f;
    const float ox = c.x * c.width, oy = c.y * c.height;
    // The outline font draws its outset contour, a unit wider all round.
    const float slack = c.type == TextFontOutline ? 2.0f : 1.5f;
    ExpectBoxNear(got, ox + glyph.Lower().Xf() * u * c.x_scale, oy + glyph.Lower().Yf() * u,
                  ox + glyph.Upper().Xf() * u * c.x_scale, oy + glyph.Upper().Yf() * u, slack,
                  "type " + std::to_string(c.type) + " at " + std::to_string(c.width) + "x" +
                      std::to_string(c.height) + " scale " + std::to_string(c.x_scale));
    // Independently of FTGL's metrics: DejaVu Sans capitals are 1493 / 2048 em tall.
    EXPECT_NEAR(got.y1 - got.y0, 120.0f * 1493.0f / 2048.0f * u, slack + 1.0f);
  }
}

TEST_F(TextGL, StyledTextDrawsItsShadowOnlyWithAnOffset) {
  Text text(kFont, TextFontBuffer, 120);
  TextStyle style;
  style.x = 0.3f;
  style.y = 0.3f;
  style.r = 1.0f;
  style.g = 0.0f;
  style.b = 0.0f;
  style.shadowR = 0.0f;
  style.shadowG = 1.0f;
  style.shadowB = 0.0f;
  style.shadowOffset = 0.0f;

  Begin(text, 640, 480);
  text.PrintStyled(style, "%s", "I");
  const Box red = LitBox(0);
  EXPECT_GT(red.count, 50);
  EXPECT_EQ(LitBox(1).count, 0);

  style.shadowOffset = 10.0f;  // 48 pixels right and up, clear of the narrow "I"
  Begin(text, 640, 480);
  text.PrintStyled(style, "%s", "I");
  const Box green = LitBox(1);
  ExpectBoxNear(green, red.x0 + 48, red.y0 + 48, red.x1 + 48, red.y1 + 48, 1.0f, "shadow");
  ExpectBoxNear(LitBox(0), red.x0, red.y0, red.x1, red.y1, 0.0f, "main copy");
}

TEST_F(TextGL, LayoutAlignsTheFirstLineInItsBox) {
  Text text(kFont, TextFontBuffer, 100);
  Begin(text, 640, 480);
  text.Print(0.2f, 0.4f, 1.0f, "%s", "Hello");
  const Box printed = LitBox(0);

  // Bottom alignment with one line that fits starts the baseline at the fractions.
  for (int valign : {2, 3}) {
    Begin(text, 640, 480);
    text.PrintLayout(0.2f, 0.4f, 0.9f, 0.3f, 1.0f, 0, valign, "%s", "Hello");
    ExpectBoxNear(LitBox(0), printed.x0, printed.y0, printed.x1, printed.y1, 1.0f,
                  "valign " + std::to_string(valign));
  }

  // Top alignment hangs the line from the top of the box (0.4 + 0.3 of the height).
  Begin(text, 640, 480);
  text.PrintLayout(0.2f, 0.4f, 0.9f, 0.3f, 1.0f, 0, 0, "%s", "HI");
  EXPECT_NEAR(LitBox(0).y1, 0.7f * 480, 1.5f);

  // Text longer than the line length wraps into three lines of one word each; bottom
  // alignment keeps the last baseline at the fractions and stacks the others above. The
  // UTF-8 word checks that each line is cut at characters, not bytes.
  const float line_pixels = text.GetFont()->LineHeight() * 0.5f;
  for (const std::string word : {"Hello", "Gr\xC3\xBC\xC3\x9F" "e"}) {
    Begin(text, 640, 480);
    text.Print(0.2f, 0.4f, 1.0f, "%s", word.c_str());
    const Box one = LitBox(0);
    Begin(text, 640, 480);
    const std::string three = word + " " + word + " " + word;
    text.PrintLayout(0.2f, 0.4f, 0.25f, 0.3f, 1.0f, 0, 2, "%s", three.c_str());
    const Box wrapped = LitBox(0);
    EXPECT_NEAR(wrapped.x0, one.x0, 1.0f) << word;
    EXPECT_NEAR(wrapped.x1, one.x1, 1.0f) << word;
    EXPECT_NEAR(wrapped.y0, one.y0, 1.0f) << word;
    EXPECT_NEAR(wrapped.y1, one.y1 + 2 * line_pixels, 2.0f) << word;
  }

  EXPECT_EQ(testsupport::FatalMessage([&] { text.PrintLayout(0, 0, 1, 1, 1, 0, 4, "%s", "x"); }),
            "Unrecognized Y alignment of text!");
  EXPECT_EQ(testsupport::FatalMessage([&] { text.PrintLayout(0, 0, 1, 1, 1, 7, 0, "%s", "x"); }),
            "Unrecognized X alignment of text!");
}

TEST_F(TextGL, PrintingNeedsAReshapeAndANonNullFormat) {
  Text text(kFont, TextFontOutline, 60);
  const char* no_format = nullptr;
  EXPECT_EQ(testsupport::FatalMessage([&] { text.Print(0.5f, 0.5f, 1.0f, "%s", "x"); }),
            "Can't print before calling Text::Reshape() at least once!");
  EXPECT_EQ(testsupport::FatalMessage([&] { text.PrintRaw(no_format); }),
            "Can't print before calling Text::Reshape() at least once!");
  EXPECT_EQ(testsupport::FatalMessage([&] { text.SetGlState(); }),
            "Can't set gl state before calling Text::Reshape() at least once!");

  Begin(text, 640, 480);
  text.Print(0.5f, 0.5f, 1.0f, no_format);
  TextStyle style;
  style.shadowOffset = 5.0f;
  text.PrintStyled(style, no_format);
  text.PrintLayout(0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0, 0, no_format);
  EXPECT_EQ(LitBox(0).count, 0);

  EXPECT_EQ(testsupport::FatalMessage([] { Text bad(kFont, 2, 20); }), "Unknown font type 2");
  EXPECT_THROW(Text missing("data/fonts/none.ttf", TextFontBuffer, 20), std::runtime_error);
}
