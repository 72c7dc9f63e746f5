// Reader for the Linux console's bitmap fonts (PSF version 1 and 2, usually gzip-compressed)
// with their Unicode tables, so that glyphs can be looked up by character.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PsfFont {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<std::vector<uint8_t>> glyphs;  // height rows of bytesPerRow bytes each
  // The glyph a character is drawn with. A character listed under several glyphs keeps
  // the first, as the console does.
  std::map<char32_t, int> glyphOf;

  bool Ink(int glyph, int x, int y) const;
};

// Reads and decodes `path` (gzip or plain). Throws std::runtime_error naming the file
// when it cannot be read or is not a well-formed PSF font with a Unicode table.
PsfFont LoadPsfFont(const std::string& path);
// The same, from bytes already in memory; `name` is used in messages.
PsfFont ParsePsfFont(const std::vector<uint8_t>& bytes, const std::string& name);
