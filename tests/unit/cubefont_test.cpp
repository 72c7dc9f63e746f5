// The cube font: glyph sizes and lit counts, the pixel layout of texts, and lookups of
// characters the font does not have.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "util/cubefont/cubefont.h"

namespace {

TEST(CubeFont, GlyphSizesAndLitCountsMatchTheTable) {
  struct Row {
    char key;
    int width;
    int lit;
  };
  const Row table[] = {
      {'A', 6, 30}, {'B', 6, 31}, {'C', 6, 22}, {'D', 6, 30}, {'E', 5, 22}, {'F', 5, 19}, {'G', 6, 27},
      {'H', 6, 30}, {'I', 6, 22}, {'J', 6, 20}, {'K', 6, 27}, {'L', 6, 20}, {'M', 7, 37}, {'N', 6, 34},
      {'O', 6, 28}, {'P', 6, 26}, {'Q', 7, 30}, {'R', 6, 30}, {'S', 6, 24}, {'T', 6, 18}, {'U', 6, 28},
      {'V', 6, 26}, {'W', 7, 34}, {'X', 6, 26}, {'Y', 6, 22}, {'Z', 6, 26}, {'0', 7, 30}, {'1', 6, 19},
      {'2', 7, 30}, {'3', 7, 25}, {'4', 7, 26}, {'5', 7, 27}, {'6', 7, 27}, {'7', 7, 21}, {'8', 7, 33},
      {'9', 7, 27}, {'-', 2, 2},   {' ', 2, 0},
  };
  const CubeFont font;
  EXPECT_EQ(font._letters.size(), 64u);
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(1, row.key));
    const CubeLetter& letter = font.GetLetter(row.key);
    EXPECT_EQ(letter.Width(), row.width);
    EXPECT_EQ(letter.Height(), 7);
    EXPECT_EQ(letter._lit_count, row.lit);
    // IsLit must see exactly the glyph's lit cells, inside its own box and nowhere else.
    const std::string text(1, row.key);
    int lit = 0;
    for (int y = -1; y <= 8; ++y) {
      for (int x = -1; x <= row.width + 1; ++x) {
        if (font.IsLit(text, x, y)) {
          EXPECT_TRUE(x >= 0 && x < row.width && y >= 0 && y < 7) << x << "," << y;
          ++lit;
        }
      }
    }
    EXPECT_EQ(lit, row.lit);
    if (row.key >= 'A' && row.key <= 'Z') {
      const char small = static_cast<char>(row.key - 'A' + 'a');
      EXPECT_EQ(font.GetLetter(small)._rows, letter._rows);
    }
  }
}

TEST(CubeFont, TextLayoutCountsRowsFromTheBottomWithOneGapColumn) {
  const CubeFont font;
  struct Pixel {
    std::string text;
    int x, y;
    bool lit;
  };
  const Pixel pixels[] = {
      {"A", 0, 0, true},   // bottom-left of A
      {"A", 0, 6, false},  // top-left of A is dark
      {"A", 1, 6, true},
      {"A", 6, 0, false},   // past the glyph
      {"A", 0, 7, false},   // above the glyph
      {"A", -1, 0, false},  // left of the text
      {"A", 0, -1, false},
      {"AB", 7, 0, true},   // bottom-left of B
      {"aB", 7, 0, true},
      {"E-1", 6, 3, true},  // the hyphen after E's gap
      {"E-1", 8, 3, false},  // the gap after the hyphen
      {"E-1", 9, 0, true},  // bottom-left of 1
      {"", 0, 0, false},
  };
  for (const Pixel& p : pixels) {
    EXPECT_EQ(font.IsLit(p.text, p.x, p.y), p.lit) << p.text << " " << p.x << "," << p.y;
  }
  for (int y = 0; y < 7; ++y) EXPECT_FALSE(font.IsLit("AB", 6, y)) << y;

  EXPECT_EQ(font.TextWidth("E-1"), 15);
  EXPECT_EQ(font.TextWidth("AB"), 13);
  EXPECT_EQ(font.TextWidth(""), 0);
  EXPECT_EQ(font.LitCount("AB"), 61);
  EXPECT_EQ(font.LitCount("ab"), 61);
}

TEST(CubeFont, CharacterOutsideTheFontIsFatalOnlyWhenReached) {
  testsupport::ThrowOnFatal fatal;
  const CubeFont font;
  try {
    font.GetLetter('!');
    FAIL() << "no fatal error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "Ohnoes! Couldn't find letter '!' in your font!");
    EXPECT_NE(e.error.file.find("cubefont.h"), std::string::npos) << e.error.file;
  }
  // Only glyphs up to the queried column are looked up.
  EXPECT_TRUE(font.IsLit("A!", 0, 0));
  EXPECT_FALSE(font.IsLit("A!", 6, 0));
  EXPECT_THROW(font.IsLit("A!", 7, 0), FatalException);
  EXPECT_THROW(font.TextWidth("a.b"), FatalException);
}

TEST(CubeLetter, RowsOfUnequalLengthAreRefused) {
  try {
    CubeLetter letter({{1, 0}, {1, 1, 1}});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Inconsistent letter size");
  }
  const CubeLetter letter({{1, 0, 2}, {0, 0, 1}});
  EXPECT_EQ(letter._lit_count, 3);
  EXPECT_EQ(letter.Width(), 3);
  EXPECT_EQ(letter.Height(), 2);
}

}  // namespace
