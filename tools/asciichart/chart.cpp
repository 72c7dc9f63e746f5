/*
 * Builds the 256 glyph bitmaps of the character chart and lays them out as one RGBA picture.
 * BuildGlyphs fills each code from the first source that covers it. Blank codes stay empty, and
 * shades, blocks and box drawings are computed. A few symbols come from hand-drawn strings. The
 * rest come from the font glyph that Cp850ToUnicode's character selects, and every font problem is
 * collected and thrown as one error. BuildChartPixels takes that glyph array and draws each code
 * twice, white on black in cell rows 0 to 3 and inverted in rows 4 to 7, then draws the palette
 * swatches in row 8; the lookup tables are function statics built on first use.
 */
#include "chart.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// Character cells of the chart, in cell rows of 80.
constexpr int kCellsPerRow = kChartWidth / kGlyphWidth;
// Codes 0 to 255 fill cell rows 0 to 3 (255 / 80 is 3), so the inverted copy starts on the next
// row and takes rows 4 to 7.
constexpr int kInvertedFirstRow = 4;
// Row 8 follows the inverted set; of the 120 / 12 = 10 cell rows, row 9 is left black.
constexpr int kPaletteRow = 8;

// Red, green and blue of each colour; BuildChartPixels paints colour i as a full 8 x 12 swatch in
// cell i of row 8.
constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
    {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

// Codes that stay empty whatever the font has.
bool IsBlank(int code) { return code == 0 || code == 32 || code == 255; }

// Box drawings: how heavy the line is towards the top, bottom, left and right
// (0 none, 1 single, 2 double). The console fonts stand single lines in for double ones,
// and lines drawn here meet exactly at the 8 x 12 cell's edges in every combination.
struct BoxArms {
  // Each arm is 0, 1 or 2; DrawBox only asks whether an arm is nonzero and whether any arm is
  // exactly 2.
  int up, down, left, right;
};
// Built once on first use. Codes not listed here fall through to the hand-drawn glyphs and then to
// the font in BuildGlyphs.
const std::map<int, BoxArms>& BoxDrawings() {
  static const std::map<int, BoxArms> arms = {
      {179, {1, 1, 0, 0}}, {180, {1, 1, 1, 0}}, {185, {2, 2, 2, 0}}, {186, {2, 2, 0, 0}},
      {187, {0, 2, 2, 0}}, {188, {2, 0, 2, 0}}, {191, {0, 1, 1, 0}}, {192, {1, 0, 0, 1}},
      {193, {1, 0, 1, 1}}, {194, {0, 1, 1, 1}}, {195, {1, 1, 0, 1}}, {196, {0, 0, 1, 1}},
      {197, {1, 1, 1, 1}}, {200, {2, 0, 0, 2}}, {201, {0, 2, 0, 2}}, {202, {2, 0, 2, 2}},
      {203, {0, 2, 2, 2}}, {204, {2, 2, 0, 2}}, {205, {0, 0, 2, 2}}, {206, {2, 2, 2, 2}},
      {217, {1, 0, 1, 0}}, {218, {0, 1, 0, 1}}};
  return arms;
}

// Single lines run along column 3 and row 5. A double line is the outline of a
// three-pixel-wide stroke around that centre line: the stroke without its centre line.
Glyph DrawBox(const BoxArms& a) {
  // cx and cy are the single line's column and row, so the three-pixel bands span columns 2 to 4
  // and rows 4 to 6.
  constexpr int cx = 3, cy = 5;
  bool centre[kGlyphHeight][kGlyphWidth] = {};
  bool stroke[kGlyphHeight][kGlyphWidth] = {};
  // One double arm turns every arm into an outline; each entry in BoxDrawings uses one weight for
  // all its arms, so no glyph mixes the two.
  const bool any_double = a.up == 2 || a.down == 2 || a.left == 2 || a.right == 2;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      const bool vertical_band = x >= cx - 1 && x <= cx + 1;
      const bool horizontal_band = y >= cy - 1 && y <= cy + 1;
      // The stroke is the 3 x 3 centre square plus, for each arm, a band running from it to the
      // cell edge, so arms end on pixel 0, 7 or 11 and meet the neighbouring cell.
      stroke[y][x] = (vertical_band && horizontal_band) ||
                     (vertical_band && a.up && y < cy - 1) ||
                     (vertical_band && a.down && y > cy + 1) ||
                     (horizontal_band && a.left && x < cx - 1) ||
                     (horizontal_band && a.right && x > cx + 1);
      // Each arm's centre line runs from the cell edge up to and including pixel (3, 5), so the
      // two arms of a single corner share that pixel.
      centre[y][x] = (x == cx && a.up && y <= cy) || (x == cx && a.down && y >= cy) ||
                     (y == cy && a.left && x <= cx) || (y == cy && a.right && x >= cx);
    }
  }
  Glyph g{};
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      // For 205 (left and right doubled) the stroke is rows 4 to 6 across the cell and the centre
      // line is row 5, leaving rows 4 and 6. For 187 the same subtraction leaves an outer line
      // along row 4 and column 4 and an inner one along row 6 and column 2.
      const bool ink = any_double ? stroke[y][x] && !centre[y][x] : centre[y][x];
      // Bit 7 is the leftmost pixel, so x = 0 sets 0x80 and x = 7 sets 0x01.
      if (ink) g[static_cast<size_t>(y)] |= static_cast<uint8_t>(0x80 >> x);
    }
  }
  return g;
}

// Shades and blocks cover the whole cell, so that neighbouring cells join without seams.
// The shade patterns repeat every two rows, and 12 rows keep that rhythm across cells.
bool DrawBlockOrShade(int code, Glyph& g) {
  // For a code outside the switch, the default returns on the first row before anything is
  // written, so g stays zeroed and BuildGlyphs tries its next source.
  for (int y = 0; y < kGlyphHeight; ++y) {
    // Even and odd rows take different patterns. Row 11 is odd and the next cell's row 0 is even,
    // so the alternation continues across cells stacked vertically.
    const bool even = y % 2 == 0;
    uint8_t row;
    switch (code) {
      case 176: row = even ? 0x88 : 0x22; break;    // light shade, a quarter lit
      case 177: row = even ? 0xAA : 0x55; break;    // medium shade, half
      case 178: row = even ? 0x77 : 0xDD; break;    // dark shade, three quarters
      case 219: row = 0xFF; break;                  // full block
      // With 12 rows, rows 6 to 11 are lit for the lower half and rows 0 to 5 for the upper half.
      case 220: row = y >= kGlyphHeight / 2 ? 0xFF : 0x00; break;  // lower half
      case 223: row = y < kGlyphHeight / 2 ? 0xFF : 0x00; break;   // upper half
      default: return false;
    }
    g[static_cast<size_t>(y)] = row;
  }
  return true;
}

// Symbols the console fonts lack or only approximate (the triangles with arrows), drawn
// on the same baseline as the font's letters.
const std::map<int, std::array<const char*, kGlyphHeight>>& HandDrawn() {
  // Each glyph is 12 strings of 8 characters, one per row, and only '#' counts as ink. Lengths are
  // checked when FromStrings converts them, not here.
  static const std::map<int, std::array<const char*, kGlyphHeight>> glyphs = {
      {1, {"........", "..####..", ".#....#.", "#.#..#.#", "#......#", "#......#",
           "#.#..#.#", "#..##..#", ".#....#.", "..####..", "........", "........"}},
      {2, {"........", "..####..", ".######.", "##.##.##", "########", "########",
           "##.##.##", "###..###", ".######.", "..####..", "........", "........"}},
      {3, {"........", "........", ".##.##..", "#######.", "#######.", "#######.",
           ".#####..", "..###...", "...#....", "........", "........", "........"}},
      {5, {"........", "...##...", "..####..", "..####..", "##.##.##", "########",
           "##.##.##", "...##...", "..####..", "........", "........", "........"}},
      {6, {"........", "...##...", "..####..", ".######.", "########", "########",
           ".##..##.", "...##...", "..####..", "........", "........", "........"}},
      {8, {"########", "########", "########", "########", "###..###", "##....##",
           "##....##", "###..###", "########", "########", "########", "########"}},
      {9, {"........", "........", "........", "..####..", ".##..##.", ".#....#.",
           ".#....#.", ".##..##.", "..####..", "........", "........", "........"}},
      {10, {"########", "########", "########", "##....##", "#..##..#", "#.####.#",
            "#.####.#", "#..##..#", "##....##", "########", "########", "########"}},
      {11, {"........", "...####.", ".....##.", "....#.#.", ".####...", "#....#..",
            "#....#..", "#....#..", ".####...", "........", "........", "........"}},
      {12, {"........", "..####..", ".#....#.", ".#....#.", ".#....#.", "..####..",
            "...##...", ".######.", "...##...", "...##...", "........", "........"}},
      {13, {"........", "...##...", "...###..", "...#.##.", "...#..#.", "...#....",
            "...#....", ".###....", "####....", ".##.....", "........", "........"}},
      {14, {"........", "..#####.", "..#...#.", "..#####.", "..#...#.", "..#...#.",
            "..#...#.", "..#..##.", ".##.###.", "###.##..", "##......", "........"}},
      {15, {"........", "...##...", "#..##..#", ".#....#.", "..####..", "###..###",
            "###..###", "..####..", ".#....#.", "#..##..#", "...##...", "........"}},
      {16, {"........", "........", "##......", "####....", "######..", "########",
            "########", "######..", "####....", "##......", "........", "........"}},
      {17, {"........", "........", "......##", "....####", "..######", "########",
            "########", "..######", "....####", "......##", "........", "........"}},
      {18, {"........", "...##...", "..####..", ".######.", "...##...", "...##...",
            "...##...", "...##...", ".######.", "..####..", "...##...", "........"}},
      {22, {"........", "........", "........", "........", "........", "........",
            "........", "#######.", "#######.", "#######.", "........", "........"}},
      {23, {"...##...", "..####..", ".######.", "...##...", "...##...", "...##...",
            ".######.", "..####..", "...##...", "........", "########", "........"}},
      {28, {"........", "........", "........", "........", "........", "##......",
            "##......", "##......", "#######.", "........", "........", "........"}},
      {29, {"........", "........", "........", "........", "..#..#..", ".##..##.",
            "########", ".##..##.", "..#..#..", "........", "........", "........"}},
      {30, {"........", "........", "...##...", "...##...", "..####..", "..####..",
            ".######.", ".######.", "########", "########", "........", "........"}},
      {31, {"........", "........", "########", "########", ".######.", ".######.",
            "..####..", "..####..", "...##...", "...##...", "........", "........"}},
      {127, {"........", "........", "........", "...#....", "..#.#...", ".#...#..",
             "#.....#.", "#.....#.", "#.....#.", "#######.", "........", "........"}},
  };
  return glyphs;
}

// A row of the wrong length throws straight away instead of joining BuildGlyphs' list of problems.
Glyph FromStrings(int code, const std::array<const char*, kGlyphHeight>& rows) {
  Glyph g{};
  for (int y = 0; y < kGlyphHeight; ++y) {
    const std::string row = rows[static_cast<size_t>(y)];
    if (row.size() != kGlyphWidth) {
      throw std::runtime_error("hand-drawn glyph " + std::to_string(code) + " has a row of " +
                               std::to_string(row.size()) + " pixels");
    }
    for (int x = 0; x < kGlyphWidth; ++x) {
      if (row[static_cast<size_t>(x)] == '#') {
        g[static_cast<size_t>(y)] |= static_cast<uint8_t>(0x80 >> x);
      }
    }
  }
  return g;
}

std::string CodePoint(char32_t u) {
  char text[16];
  // %04X pads to at least four hex digits, so 0xA0 gives U+00A0 and 0x263A gives U+263A; 16 bytes
  // hold the longest 32-bit value.
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(u));
  return text;
}

// The soft hyphen is shown as a hyphen, so it may share that glyph.
bool MayShareGlyph(char32_t a, char32_t b) {
  // Checked both ways because either character may be the one that claimed the glyph first; codes
  // are scanned upward, and the hyphen (code 45) is met before any code above 127.
  return (a == U'-' && b == 0x00AD) || (a == 0x00AD && b == U'-');
}

}  // namespace

const std::array<char32_t, 256>& Cp850ToUnicode() {
  // The lambda runs once on the first call; later calls return the same table.
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    // Entry 0 is 0, which BuildGlyphs never looks up because IsBlank catches code 0.
    constexpr char32_t kLow[32] = {
        0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    constexpr char32_t kHigh[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
        0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
        0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
        0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // 176
        0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // 192
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
        0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // 208
        0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
        0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // 224
        0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
        0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 240
        0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};
    for (int i = 0; i < 32; ++i) t[static_cast<size_t>(i)] = kLow[i];
    // Codes 32 to 126 show the character with the same number, e.g. code 65 is U+0041.
    for (int i = 32; i < 127; ++i) t[static_cast<size_t>(i)] = static_cast<char32_t>(i);
    // Code 127 is set on its own because it is in neither kLow nor the identity range.
    t[127] = 0x2302;
    // kHigh[i] belongs to code 128 + i; the trailing comments give the code of each row's first
    // entry.
    for (int i = 0; i < 128; ++i) t[static_cast<size_t>(128 + i)] = kHigh[i];
    return t;
  }();
  return table;
}

std::array<Glyph, 256> BuildGlyphs(const PsfFont& font) {
  // The width must be exactly 8 because each font row is copied bit for bit into a one-byte glyph
  // row.
  if (font.width != kGlyphWidth || font.height < kGlyphHeight) {
    throw std::runtime_error("the font must be 8 pixels wide and at least 12 high, not " +
                             std::to_string(font.width) + "x" + std::to_string(font.height));
  }
  // Fonts taller than the cell lose rows at the top, where the console faces leave room
  // above the accents; a glyph that has ink there would be cut, and stops the build.
  const int drop = font.height - kGlyphHeight;

  const auto& unicode = Cp850ToUnicode();
  std::array<Glyph, 256> glyphs{};
  // Maps a font glyph index to the first code that took it, so two codes drawn with one glyph can
  // be caught.
  std::map<int, int> code_of_font_glyph;
  // Every failure is appended here and the loop keeps going, so one exception lists them all.
  std::string problems;
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs[static_cast<size_t>(code)];
    // A blank code keeps the all-zero glyph that glyphs{} gave it, so codes 0, 32 and 255 never
    // reach the font.
    if (IsBlank(code) || DrawBlockOrShade(code, g)) continue;
    if (const auto box = BoxDrawings().find(code); box != BoxDrawings().end()) {
      g = DrawBox(box->second);
      continue;
    }
    if (const auto hand = HandDrawn().find(code); hand != HandDrawn().end()) {
      g = FromStrings(code, hand->second);
      continue;
    }
    // Only codes that none of the drawn sources cover reach this lookup.
    const char32_t u = unicode[static_cast<size_t>(code)];
    const auto found = font.glyphOf.find(u);
    if (found == font.glyphOf.end()) {
      problems += " " + std::to_string(code) + " (" + CodePoint(u) + ") missing;";
      continue;
    }
    // A font glyph that stands in for two different characters is an approximation.
    const auto [other, inserted] = code_of_font_glyph.emplace(found->second, code);
    // A repeat is accepted when both codes want the same character, as codes 20 and 244 do in
    // Cp850ToUnicode, or for the hyphen and soft hyphen. Otherwise the code is reported and left
    // blank.
    if (!inserted && unicode[static_cast<size_t>(other->second)] != u &&
        !MayShareGlyph(unicode[static_cast<size_t>(other->second)], u)) {
      problems += " " + std::to_string(code) + " shares its glyph with " +
                  std::to_string(other->second) + ";";
      continue;
    }
    // Every font row is read, dropped ones included, so that ink there is noticed. Each inked
    // pixel on a dropped row adds its own entry.
    for (int y = 0; y < font.height; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        if (!font.Ink(found->second, x, y)) continue;
        if (y < drop) {
          problems += " " + std::to_string(code) + " has ink on dropped row " +
                      std::to_string(y) + ";";
          continue;
        }
        // Shifts up by drop: with a 16-row font drop is 4, so font row 4 becomes glyph row 0 and
        // row 15 becomes glyph row 11.
        g[static_cast<size_t>(y - drop)] |= static_cast<uint8_t>(0x80 >> x);
      }
    }
  }
  // Thrown only after all 256 codes are tried, so a partly built array is never returned.
  if (!problems.empty()) {
    throw std::runtime_error("cannot build the chart from this font:" + problems);
  }
  return glyphs;
}

std::vector<uint8_t> BuildChartPixels(const std::array<Glyph, 256>& glyphs) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kChartWidth) * kChartHeight * 4, 0);
  // Sets alpha, every fourth byte from index 3, so the whole picture starts opaque black.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  // There is no bounds check. The cells written below reach at most x = 639 and y = 107, inside
  // the 640 x 120 picture.
  auto set = [&](int x, int y, const uint8_t* rgb) {
    uint8_t* p = &pixels[(static_cast<size_t>(y) * kChartWidth + static_cast<size_t>(x)) * 4];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
  };
  const uint8_t white[3] = {255, 255, 255};
  for (int code = 0; code < 256; ++code) {
    // Code 200 sits at 200 % 80 = 40, so x = 320, in cell row 2 (pixel rows 24 to 35); its
    // inverted copy lands in cell row 6 (pixel rows 72 to 83).
    const int cell_x = (code % kCellsPerRow) * kGlyphWidth;
    const int cell_row = code / kCellsPerRow;
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        const uint8_t row = glyphs[static_cast<size_t>(code)][static_cast<size_t>(y)];
        const bool ink = (row & (0x80 >> x)) != 0;
        if (ink) set(cell_x + x, cell_row * kGlyphHeight + y, white);
        // The space stays black in the inverted set too.
        if (!ink && code != 32) {
          set(cell_x + x, (kInvertedFirstRow + cell_row) * kGlyphHeight + y, white);
        }
      }
    }
  }
  // The 16 swatches cover x 0 to 127 of cell row 8; the rest of that row stays black.
  for (int i = 0; i < 16; ++i) {
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        set(i * kGlyphWidth + x, kPaletteRow * kGlyphHeight + y, kPalette[i]);
      }
    }
  }
  return pixels;
}
