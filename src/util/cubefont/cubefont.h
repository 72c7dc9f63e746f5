// A 7-row bitmap font whose lit pixels the 3D scenes turn into cubes: the glyph table,
// per-pixel queries on a laid-out text and the sizes the scenes need for their cube pools.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/log.h"

// One glyph stored as rows of 0/1 cells. Every row is as wide as the first, and the lit cells are
// counted once, when the letter is built.
class CubeLetter {
 public:
  explicit CubeLetter(std::vector<std::vector<uint8_t>> rows) : _rows(std::move(rows)) {
    for (const auto& row : _rows) {
      // A row of unequal width throws, so Width can take the first row's size for every row.
      if (row.size() != _rows.front().size()) throw std::runtime_error("Inconsistent letter size");
      for (uint8_t cell : row) _lit_count += cell != 0 ? 1 : 0;
    }
  }

  // A letter with no rows is 0 wide.
  int Width() const { return _rows.empty() ? 0 : static_cast<int>(_rows.front().size()); }
  int Height() const { return static_cast<int>(_rows.size()); }

  std::vector<std::vector<uint8_t>> _rows;  // top row first; 1 lit, 0 dark
  int32_t _lit_count = 0;
};

// Maps characters to CubeLetters built once from the glyph table below. Lookups, hit tests and
// sizes all go through GetLetter, which ends the process on any character the table lacks.
class CubeFont {
 public:
  static constexpr int kHeight = 7;

  CubeFont() {
    // Capitals, digits, hyphen and space; rows top to bottom, X lit.
    struct Glyph {
      char key;
      const char* rows[kHeight];
    };
    static const Glyph kGlyphs[] = {
        {'A', {".XXXX.", "XX..XX", "XX..XX", "XXXXXX", "XX..XX", "XX..XX", "XX..XX"}},
        {'B', {"XXXXX.", "XX..XX", "XX..XX", "XXXXX.", "XX..XX", "XX..XX", "XXXXX."}},
        {'C', {".XXXX.", "XX..XX", "XX....", "XX....", "XX....", "XX..XX", ".XXXX."}},
        {'D', {"XXXXX.", "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XXXXX."}},
        {'E', {"XXXXX", "XX...", "XX...", "XXXX.", "XX...", "XX...", "XXXXX"}},
        {'F', {"XXXXX", "XX...", "XX...", "XXXX.", "XX...", "XX...", "XX..."}},
        {'G', {".XXXX.", "XX..XX", "XX....", "XX.XXX", "XX..XX", "XX..XX", ".XXXX."}},
        {'H', {"XX..XX", "XX..XX", "XX..XX", "XXXXXX", "XX..XX", "XX..XX", "XX..XX"}},
        {'I', {"XXXXXX", "..XX..", "..XX..", "..XX..", "..XX..", "..XX..", "XXXXXX"}},
        {'J', {"....XX", "....XX", "....XX", "....XX", "XX..XX", "XX..XX", ".XXXX."}},
        {'K', {"XX..XX", "XX.XX.", "XXXX..", "XXX...", "XXXX..", "XX.XX.", "XX..XX"}},
        {'L', {"XX....", "XX....", "XX....", "XX....", "XX....", "XX..XX", "XXXXXX"}},
        {'M', {"XX...XX", "XXX.XXX", "XXXXXXX", "XXXXXXX", "XX.X.XX", "XX...XX", "XX...XX"}},
        {'N', {"XX..XX", "XXX.XX", "XXXXXX", "XXXXXX", "XX.XXX", "XX..XX", "XX..XX"}},
        {'O', {".XXXX.", "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", ".XXXX."}},
        {'P', {"XXXXX.", "XX..XX", "XX..XX", "XX..XX", "XXXXX.", "XX....", "XX...."}},
        {'Q', {".XXXXX.", "XX...XX", "XX...XX", "XX...XX", "XX...XX", "XX..XX.", ".XXX.XX"}},
        {'R', {"XXXXX.", "XX..XX", "XX..XX", "XXXXX.", "XXXX..", "XX.XX.", "XX..XX"}},
        {'S', {".XXXX.", "XX..XX", "XX....", ".XXXX.", "....XX", "XX..XX", ".XXXX."}},
        {'T', {"XXXXXX", "..XX..", "..XX..", "..XX..", "..XX..", "..XX..", "..XX.."}},
        {'U', {"XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", ".XXXX."}},
        {'V', {"XX..XX", "XX..XX", "XX..XX", "XX..XX", "XX..XX", ".XXXX.", "..XX.."}},
        {'W', {"XX...XX", "XX...XX", "XX...XX", "XX.X.XX", "XXXXXXX", "XXX.XXX", "XX...XX"}},
        {'X', {"XX..XX", "XX..XX", ".XXXX.", "..XX..", ".XXXX.", "XX..XX", "XX..XX"}},
        {'Y', {"XX..XX", "XX..XX", "XX..XX", ".XXXX.", "..XX..", "..XX..", "..XX.."}},
        {'Z', {"XXXXXX", "XX..XX", "...XX.", "..XX..", ".XX...", "XX..XX", "XXXXXX"}},
        {'0', {".XXXXX.", "XX...XX", "XX...XX", "XX...XX", "XX...XX", "XX...XX", ".XXXXX."}},
        {'1', {"..XX..", ".XXX..", "..XX..", "..XX..", "..XX..", "..XX..", "XXXXXX"}},
        {'2', {".XXXXX.", "XX...XX", "....XXX", "..XXXX.", ".XXXX..", "XXX....", "XXXXXXX"}},
        {'3', {".XXXXXX", "....XX.", "...XX..", "..XXXX.", ".....XX", "XX...XX", ".XXXXX."}},
        {'4', {"...XXX.", "..XXXX.", ".XX.XX.", "XX..XX.", "XXXXXXX", "....XX.", "....XX."}},
        {'5', {"XXXXXX.", "XX.....", "XXXXXX.", ".....XX", ".....XX", "XX...XX", ".XXXXX."}},
        {'6', {"..XXXX.", ".XX....", "XX.....", "XXXXXX.", "XX...XX", "XX...XX", ".XXXXX."}},
        {'7', {"XXXXXXX", "XX...XX", "....XX.", "...XX..", "..XX...", "..XX...", "..XX..."}},
        {'8', {".XXXXX.", "XX...XX", "XXX..XX", ".XXXXX.", "XX..XXX", "XX...XX", ".XXXXX."}},
        {'9', {".XXXXX.", "XX...XX", "XX...XX", ".XXXXXX", ".....XX", "....XX.", ".XXXX.."}},
        {'-', {"..", "..", "..", "XX", "..", "..", ".."}},
        {' ', {"..", "..", "..", "..", "..", "..", ".."}},
    };
    for (const Glyph& g : kGlyphs) {
      std::vector<std::vector<uint8_t>> rows;
      for (const char* text : g.rows) {
        std::vector<uint8_t> row;
        // Any character other than X is dark, and each row is as wide as its string.
        for (const char* c = text; *c != '\0'; ++c) row.push_back(*c == 'X' ? 1 : 0);
        rows.push_back(std::move(row));
      }
      CubeLetter letter(std::move(rows));
      // Capitals are also stored as a copy under their lower-case key before the move below, so
      // text may use either case. emplace keeps the first entry for a repeated key.
      if (g.key >= 'A' && g.key <= 'Z') _letters.emplace(static_cast<char>(g.key - 'A' + 'a'), letter);
      _letters.emplace(g.key, std::move(letter));
    }
  }

  const CubeLetter& GetLetter(char c) const {
    const auto it = _letters.find(c);
    // Only capitals, lower-case letters, digits, hyphen and space are found; any other character,
    // punctuation included, is fatal.
    if (it == _letters.end()) OX_EXITF("Ohnoes! Couldn't find letter '{}' in your font!", c);
    return it->second;
  }

  // Letters stand left to right from x = 0 with one empty column after each; y counts
  // rows from the bottom. Only the glyphs up to x are looked up.
  bool IsLit(std::string_view text, int x, int y) const {
    if (x < 0 || y < 0) return false;
    int start = 0;
    for (char c : text) {
      const CubeLetter& letter = GetLetter(c);
      const int width = letter.Width();
      if (x < start + width) {
        // y at or above the glyph's height is dark; the row index is flipped because _rows stores
        // the top row first.
        if (y >= letter.Height()) return false;
        return letter._rows[static_cast<size_t>(letter.Height() - 1 - y)][static_cast<size_t>(x - start)] != 0;
      }
      start += width + 1;
      if (x < start) return false;
    }
    // Any x past the last glyph is dark.
    return false;
  }

  // Columns the text covers: the glyph widths plus one gap between neighbours.
  int TextWidth(std::string_view text) const {
    int width = 0;
    // Unlike IsLit, this looks up every character, so one the table lacks is fatal here.
    for (char c : text) width += GetLetter(c).Width() + 1;
    // HI gives 7 + 7 - 1 = 13; the -1 drops the gap after the last glyph, and an empty text gives
    // 0.
    return text.empty() ? 0 : width - 1;
  }

  // Cubes needed to spell the text.
  int LitCount(std::string_view text) const {
    int count = 0;
    // H needs 30 cubes and a hyphen 2; a space needs none, though it still takes two columns.
    for (char c : text) count += GetLetter(c)._lit_count;
    return count;
  }

  // Keyed by character, so each capital appears twice, once under each case.
  std::unordered_map<char, CubeLetter> _letters;
};
