// A raw 16-colour picture (one colour index per byte, no header) shown on an AsciiEngine
// as full-block characters through an 80 x 50 window that the owner scrolls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class AsciiEngine;

// The file's colour order to the palette's: bits 0 and 2 exchanged. Only the low four
// bits of a byte count, so stray high bits cannot reach past the 16 entries.
uint8_t RemapRawColour(uint8_t byte);

class RawLoader {
 public:
  // Reads `file` through the data-file service. A file shorter than width x height bytes,
  // or a negative size, ends the process with a message naming the file.
  RawLoader(AsciiEngine* engine, const std::string& file, int32_t width, int32_t height);

  // Puts the picture's pixel (x, y) at screen cell (0, 0); pixels of colour 0 are
  // transparent and cells outside the picture are left alone.
  void Draw(int x, int y);

  AsciiEngine* _engine;
  int32_t _width;
  int32_t _height;
  static constexpr std::array<uint8_t, 16> _remap = {0, 4,  2,  6,  1, 5,  3,  7,
                                                     8, 12, 10, 14, 9, 13, 11, 15};
  std::vector<uint8_t> _pixels;  // remapped, row-major, row 0 at the top
};
