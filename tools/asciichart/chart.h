// The ASCII engine's character chart: the 256 code-page-850 glyphs of 8 x 12 pixels taken
// from a console font (with the box drawings, blocks and a few symbols drawn here), laid
// out with their inverted set and the 16-colour palette in one 640 x 120 RGBA picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "psf_font.h"

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 12;
inline constexpr int kChartWidth = 640;
inline constexpr int kChartHeight = 120;

// One row per byte, bit 7 the leftmost pixel.
using Glyph = std::array<uint8_t, kGlyphHeight>;

// The Unicode character each code page 850 code shows (0 for the blank code 0); codes 1
// to 31 and 127 are the PC's graphic symbols, as on the text screen.
const std::array<char32_t, 256>& Cp850ToUnicode();

// All 256 glyphs. Throws std::runtime_error when the font lacks a character that is not
// drawn here, or would put ink on a row that the fit to 12 rows drops.
std::array<Glyph, 256> BuildGlyphs(const PsfFont& font);

// Top row first, four bytes per pixel.
std::vector<uint8_t> BuildChartPixels(const std::array<Glyph, 256>& glyphs);
