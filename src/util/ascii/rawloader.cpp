/*
 * Loads a headerless picture of one byte per pixel, remaps each byte's colour, and copies the part
 * that falls inside the screen onto an AsciiEngine. The constructor ends the process on a negative
 * size, a failed allocation or a short file, so Draw can index _pixels without further checks.
 */
#include "util/ascii/rawloader.h"

#include <algorithm>
#include <new>

#include "util/ascii/asciiengine.h"
#include "util/data/datafile.h"
#include "util/log.h"

uint8_t RemapRawColour(uint8_t byte) { return RawLoader::_remap[byte & 15]; }

RawLoader::RawLoader(AsciiEngine* engine, const std::string& file, int32_t width, int32_t height)
    : _engine(engine), _width(width), _height(height) {
  if (width < 0 || height < 0) {
    OX_EXITF("RawLoader: picture {} cannot be {}x{} pixels", file, width, height);
  }
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  try {
    _pixels.resize(size);
  } catch (const std::bad_alloc&) {
    OX_EXIT("Failed to allocate memory for RawLoader");
  } catch (const std::length_error&) {
    OX_EXIT("Failed to allocate memory for RawLoader");
  }
  const std::vector<unsigned char> bytes = LoadFile(file, "rb", false);
  // Bytes past width x height are ignored.
  if (bytes.size() < size) {
    OX_EXITF("File {} is only {} bytes, expected {}x{} image!", file, bytes.size(), width, height);
  }
  std::transform(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), _pixels.begin(),
                 RemapRawColour);
}

void RawLoader::Draw(int x, int y) {
  if (!_engine) return;
  // In 64 bits, so that offsets far outside the picture cannot overflow.
  const int64_t X = x, Y = y;
  const int64_t row_end = std::min<int64_t>(_height - Y, AsciiEngine::kRows);
  const int64_t column_end = std::min<int64_t>(_width - X, AsciiEngine::kColumns);
  // With x = -10 the loop starts at screen column 10, which shows picture column 0; with width 320
  // and x = 300, only screen columns 0 to 19 are written.
  for (int64_t r = std::max<int64_t>(0, -Y); r < row_end; ++r) {
    for (int64_t c = std::max<int64_t>(0, -X); c < column_end; ++c) {
      const uint8_t p = _pixels[static_cast<size_t>((r + Y) * _width + c + X)];
      if (p == 0) continue;
      _engine->_screen[AsciiEngine::kCharacter][r][c] = 219;
      _engine->_screen[AsciiEngine::kForeground][r][c] = p;
      _engine->_screen[AsciiEngine::kBackground][r][c] = 0;
    }
  }
}
