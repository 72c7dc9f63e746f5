// The ASCII engine's parts that need no window: the compiled-in character chart, the
// frame texture's layout, its shader text, and the arithmetic of the text-mode effects.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/test_support.h"
#include "util/ascii/asciiclock.h"
#include "util/ascii/asciiengine.h"
#include "util/ascii/asciifire.h"
#include "util/ascii/rawloader.h"
#include "util/ascii/rotozoom.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

// The chart decoded by a PNG reader of its own, top image row first.
class Chart {
 public:
  Chart() {
    const auto& png = AsciiChartPng();
    int components = 0;
    stbi_uc* data = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &_width,
                                          &_height, &components, 4);
    if (data) {
      _pixels.assign(data, data + static_cast<size_t>(_width) * _height * 4);
      stbi_image_free(data);
    }
  }
  int width() const { return _width; }
  int height() const { return _height; }
  const uint8_t* At(int x, int y) const {
    return &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
  }
  bool White(int x, int y) const { return At(x, y)[0] == 255; }
  // Bit x of row y: the pixel of cell (column, row) of the chart's 80 x 10 grid.
  std::vector<bool> Cell(int column, int row) const {
    std::vector<bool> bits;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 8; ++x) bits.push_back(White(column * 8 + x, row * 12 + y));
    }
    return bits;
  }
  std::vector<bool> Glyph(int code) const { return Cell(code % 80, code / 80); }
  std::vector<bool> Inverted(int code) const { return Cell(code % 80, 4 + code / 80); }
  bool Ink(int code, int x, int y) const { return Glyph(code)[static_cast<size_t>(y * 8 + x)]; }

 private:
  int _width = 0, _height = 0;
  std::vector<uint8_t> _pixels;
};

int InkCount(const std::vector<bool>& bits) {
  int n = 0;
  for (bool b : bits) n += b ? 1 : 0;
  return n;
}

}  // namespace

TEST(AsciiChart, LayoutInvertedSetAndPalette) {
  const Chart chart;
  ASSERT_EQ(chart.width(), 640);
  ASSERT_EQ(chart.height(), 120);

  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(chart.At(x, y)[3], 255) << x << "," << y;
      if (y < 96) {
        const uint8_t* p = chart.At(x, y);
        const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
        const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
        ASSERT_TRUE(black || white) << "glyph pixels are black or white: " << x << "," << y;
      }
    }
  }

  const std::vector<bool> blank(96, false), full(96, true);
  for (int code = 0; code < 256; ++code) {
    const std::vector<bool> glyph = chart.Glyph(code);
    std::vector<bool> expected_inverted(96);
    for (size_t i = 0; i < 96; ++i) expected_inverted[i] = code != 32 && !glyph[i];
    EXPECT_EQ(chart.Inverted(code), expected_inverted) << "inverted glyph of " << code;
  }
  for (int code : {0, 32, 255}) EXPECT_EQ(chart.Glyph(code), blank) << code;
  EXPECT_EQ(chart.Inverted(32), blank);
  EXPECT_EQ(chart.Inverted(0), full);

  // Behind the 256 glyphs of each set, in the palette row past colour 15, and in the last
  // row, everything is black.
  for (int column = 16; column < 80; ++column) {
    for (int row : {3, 7, 8}) EXPECT_EQ(chart.Cell(column, row), blank) << column << "," << row;
  }
  for (int column = 0; column < 80; ++column) EXPECT_EQ(chart.Cell(column, 9), blank) << column;

  const uint8_t palette[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                  {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
                                  {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                  {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
  for (int i = 0; i < 16; ++i) {
    for (int y = 96; y < 108; ++y) {
      for (int x = i * 8; x < i * 8 + 8; ++x) {
        const uint8_t* p = chart.At(x, y);
        ASSERT_EQ(p[0], palette[i][0]) << "colour " << i;
        ASSERT_EQ(p[1], palette[i][1]) << "colour " << i;
        ASSERT_EQ(p[2], palette[i][2]) << "colour " << i;
      }
    }
  }
}

TEST(AsciiChart, BlocksAndShadesFillTheCell) {
  const Chart chart;
  EXPECT_EQ(InkCount(chart.Glyph(219)), 96);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(chart.Ink(220, x, y), y >= 6) << "lower half " << x << "," << y;
      EXPECT_EQ(chart.Ink(223, x, y), y < 6) << "upper half " << x << "," << y;
    }
  }
  // Light, medium and dark shade: a quarter, half and three quarters lit, with ink in
  // every row and every column pair, so that a run of cells shows an even texture.
  const struct { int code, ink; } shades[] = {{176, 24}, {177, 48}, {178, 72}};
  for (const auto& s : shades) {
    EXPECT_EQ(InkCount(chart.Glyph(s.code)), s.ink) << s.code;
    for (int y = 0; y < 12; ++y) {
      int row_ink = 0;
      for (int x = 0; x < 8; ++x) row_ink += chart.Ink(s.code, x, y) ? 1 : 0;
      EXPECT_GT(row_ink, 0) << s.code << " row " << y;
    }
    for (int x = 0; x < 8; x += 2) {
      int pair_ink = 0;
      for (int y = 0; y < 12; ++y)
        pair_ink += (chart.Ink(s.code, x, y) || chart.Ink(s.code, x + 1, y)) ? 1 : 0;
      EXPECT_GT(pair_ink, 0) << s.code << " columns " << x << "-" << x + 1;
    }
  }
}

TEST(AsciiChart, BoxDrawingsMeetTheCellEdges) {
  const Chart chart;
  struct Point {
    int x, y;
  };
  // Single lines on column 3 and row 5, double lines on columns 2 and 4 and rows 4 and 6.
  const struct {
    int code;
    std::vector<Point> lit, dark;
  } cases[] = {
      {179, {{3, 0}, {3, 11}}, {{0, 5}, {7, 5}}},                    // │
      {196, {{0, 5}, {7, 5}}, {{3, 0}, {3, 11}}},                    // ─
      {197, {{3, 0}, {3, 11}, {0, 5}, {7, 5}}, {{2, 0}}},            // ┼
      {218, {{3, 11}, {7, 5}}, {{3, 0}, {0, 5}}},                    // ┌
      {217, {{3, 0}, {0, 5}}, {{3, 11}, {7, 5}}},                    // ┘
      {186, {{2, 0}, {4, 0}, {2, 11}, {4, 11}}, {{3, 0}, {3, 11}}},  // ║
      {205, {{0, 4}, {0, 6}, {7, 4}, {7, 6}}, {{0, 5}, {7, 5}}},     // ═
      {206,
       {{2, 0}, {4, 0}, {2, 11}, {4, 11}, {0, 4}, {0, 6}, {7, 4}, {7, 6}},
       {{3, 5}, {3, 4}, {2, 5}}},  // ╬: open in the middle
      {201, {{7, 4}, {7, 6}, {2, 11}, {4, 11}, {2, 4}}, {{0, 4}, {2, 0}, {4, 5}}},  // ╔
      {188, {{2, 0}, {4, 0}, {0, 4}, {0, 6}, {4, 6}}, {{7, 4}, {2, 11}}},           // ╝
      {202, {{2, 0}, {4, 0}, {0, 6}, {7, 6}, {3, 6}}, {{3, 4}, {2, 11}}},           // ╩
  };
  for (const auto& c : cases) {
    for (const Point& p : c.lit)
      EXPECT_TRUE(chart.Ink(c.code, p.x, p.y)) << c.code << " at " << p.x << "," << p.y;
    for (const Point& p : c.dark)
      EXPECT_FALSE(chart.Ink(c.code, p.x, p.y)) << c.code << " at " << p.x << "," << p.y;
  }
}

TEST(AsciiChart, EveryCodeHasItsOwnGlyphWithAccentsAndDescendersKept) {
  const Chart chart;
  // Codes that show the same character: pilcrow and section sign twice each, and the
  // soft hyphen as a hyphen.
  const std::set<std::pair<int, int>> same = {{20, 244}, {21, 245}, {45, 240}};
  for (int a = 1; a < 255; ++a) {
    if (a == 32) continue;
    EXPECT_GT(InkCount(chart.Glyph(a)), 0) << "code " << a << " is empty";
    for (int b = a + 1; b < 255; ++b) {
      if (b == 32 || same.count({a, b})) continue;
      EXPECT_NE(chart.Glyph(a), chart.Glyph(b)) << "codes " << a << " and " << b << " look alike";
    }
  }
  for (auto [a, b] : same) EXPECT_EQ(chart.Glyph(a), chart.Glyph(b)) << a << " " << b;

  // The 12 rows keep the top of the accents and the bottom of the descenders.
  auto row_has_ink = [&](int code, int y) {
    for (int x = 0; x < 8; ++x) {
      if (chart.Ink(code, x, y)) return true;
    }
    return false;
  };
  for (int code : {144 /* É */, 183 /* À */, 165 /* Ñ */})
    EXPECT_TRUE(row_has_ink(code, 0)) << code;
  for (int code : {'g', 'j', 'p', 'q', 'y'}) EXPECT_TRUE(row_has_ink(code, 11)) << char(code);
  for (int code : {'A', 'E', 'H'}) {
    EXPECT_FALSE(row_has_ink(code, 0)) << char(code);
    EXPECT_FALSE(row_has_ink(code, 11)) << char(code);
  }
}

TEST(AsciiFrame, PacksScreenRowsBottomUp) {
  static uint8_t screen[3][AsciiEngine::kRows][AsciiEngine::kColumns] = {};
  screen[0][0][0] = 1;
  screen[1][0][0] = 2;
  screen[2][0][0] = 3;
  screen[0][49][79] = 9;
  screen[2][10][20] = 15;
  const std::vector<unsigned char> texels = PackAsciiFrame(screen);
  ASSERT_EQ(texels.size(), 16000u);
  auto texel = [&](int column, int texture_row) {
    const size_t at = (static_cast<size_t>(texture_row) * 80 + column) * 4;
    return std::vector<int>{texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
  };
  EXPECT_EQ(texel(0, 49), (std::vector<int>{1, 2, 3, 0}));  // top-left cell: last texture row
  EXPECT_EQ(texel(79, 0), (std::vector<int>{9, 0, 0, 0}));  // bottom-right cell: first row
  EXPECT_EQ(texel(20, 39), (std::vector<int>{0, 0, 15, 0}));
  int lit = 0;
  for (unsigned char b : texels) lit += b != 0 ? 1 : 0;
  EXPECT_EQ(lit, 5);
}

// The shader files with their placeholders replaced, as ShaderProgram reads them, must
// be valid GLSL for a reference compiler that is not the driver.
TEST(AsciiShaders, ValidateWithGlslang) {
  if (!testsupport::HaveProgram("glslangValidator")) GTEST_SKIP() << "glslangValidator missing";
  testsupport::TempDir dir;
  for (const char* name : {"asciiengine.vert", "asciiengine.frag"}) {
    const auto source =
        testsupport::ReadAll(std::filesystem::path(OXTRELLE_SOURCE_DIR) / "data/util/ascii" / name);
    const auto file = dir / name;
    testsupport::WriteAll(file,
                          ReplaceVertexAttribNames(std::string(source.begin(), source.end())));
    const auto result = testsupport::RunCommand("glslangValidator '" + file.string() + "'");
    EXPECT_EQ(result.exit_code, 0) << name << "\n" << result.out;
  }
}

TEST(AsciiFire, HeatIsTruncatedAndWrappedToEightBits) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double quotient;
    int expected;
  } cases[] = {{0.0, 0},    {46.38, 46}, {255.99, 255}, {256.0, 0}, {272.5, 16},      {-0.9, 0},
               {-1.5, 255}, {1e12, 255}, {inf, 255},    {-inf, 0},  {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(HeatByte(c.quotient), c.expected) << c.quotient;
}

TEST(AsciiClock, DifferencesSurviveTheCounterWrap) {
  EXPECT_EQ(TickDifference(10, 5), 5);
  EXPECT_EQ(TickDifference(5, 10), -5);
  EXPECT_EQ(TickDifference(0x00000008u, 0xFFFFFFF8u), 16);
  EXPECT_EQ(TickDifference(0xFFFFFFF8u, 0x00000008u), -16);

  uint32_t now = 1234;
  SetAsciiClock([&] { return now; });
  EXPECT_EQ(AsciiClockNow(), 1234u);
  now = 0xFFFFFFFFu;
  EXPECT_EQ(AsciiClockNow(), 0xFFFFFFFFu);
  // Back on the system counter once the replacement is removed.
  now = platform::TickCount32() + 10000000u;
  SetAsciiClock({});
  const uint32_t reading = AsciiClockNow();
  const int32_t behind = TickDifference(platform::TickCount32(), reading);
  EXPECT_GE(behind, 0);
  EXPECT_LT(behind, 1000);
}

TEST(RawPicture, ColoursSwapBitsZeroAndTwoAndStayInThePalette) {
  for (int b = 0; b < 256; ++b) {
    const int low = b & 15;
    const int swapped = (low & 0b1010) | ((low & 1) << 2) | ((low & 4) >> 2);
    EXPECT_EQ(RemapRawColour(static_cast<uint8_t>(b)), swapped) << b;
  }
}

TEST(RotoZoom, TablesFollowTheSinglePrecisionSine) {
  // Entries worked out by hand from the float sine; truncation goes toward zero.
  const struct {
    int i, angle, zoom;
  } cases[] = {{0, 3276, 0},      {1, 3377, 201},     {64, 7372, 8191},
               {128, 3226, -100}, {192, -818, -8190}, {255, 3276, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(RotoZoomAngleEntry(c.i), c.angle) << c.i;
    EXPECT_EQ(RotoZoomZoomEntry(c.i), c.zoom) << c.i;
  }
}
