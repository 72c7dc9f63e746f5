#include "util/texture/mip_chain.h"

#include <algorithm>
#include <vector>

#include "util/texture/texture.h"

namespace {

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Levels are means of the level above: pictures of integers or depths are not averaged.
bool Averaged(GLenum format) {
  switch (format) {
    case GL_RED_INTEGER: case GL_RG_INTEGER: case GL_RGB_INTEGER: case GL_BGR_INTEGER:
    case GL_RGBA_INTEGER: case GL_BGRA_INTEGER: case GL_DEPTH_COMPONENT:
      return false;
    default:
      return true;
  }
}

// The level below a width x height picture of `components` 8-bit channels per texel (rows
// packed, sides powers of two): each texel is the mean of its 2x2 block, 2x1 where a side
// is 1, rounded as the driver's linear filter rounds it.
std::vector<unsigned char> HalveLevel(const unsigned char* pixels, int width, int height,
                                      int components) {
  const int w = std::max(1, width / 2), h = std::max(1, height / 2);
  const size_t c = static_cast<size_t>(components);
  const size_t row = static_cast<size_t>(width) * c;
  // A side of 1 pairs each texel with itself: the mean of 2x1 is the mean of 2x2 twice over.
  const size_t dx = width > 1 ? c : 0, dy = height > 1 ? row : 0;
  std::vector<unsigned char> out(static_cast<size_t>(w) * static_cast<size_t>(h) * c);
  unsigned char* to = out.data();
  for (int y = 0; y < h; ++y) {
    const unsigned char* top = pixels + static_cast<size_t>(y) * 2 * dy;
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = top + static_cast<size_t>(x) * 2 * dx;
      for (size_t k = 0; k < c; ++k) {
        // Pairs along the rows first, then the two rows, each rounded half up: the order
        // and rounding of the driver's 8-bit linear filter, so the levels are its own.
        const unsigned upper = (unsigned{p[k]} + p[k + dx] + 1) / 2;
        const unsigned lower = (unsigned{p[k + dy]} + p[k + dx + dy] + 1) / 2;
        *to++ = static_cast<unsigned char>((upper + lower + 1) / 2);
      }
    }
  }
  return out;
}

}  // namespace

bool HalvesExactly(int width, int height) { return PowerOfTwo(width) && PowerOfTwo(height); }

bool UploadMipChain(GLenum target, GLint internal_format, GLenum format,
                    const unsigned char* pixels, int width, int height) {
  const int components = Averaged(format) ? static_cast<int>(ComponentsOf(format)) : 0;
  if (components == 0 || pixels == nullptr || !HalvesExactly(width, height)) return false;
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<unsigned char> level;
  const unsigned char* above = pixels;
  for (int i = 1; width > 1 || height > 1; ++i) {
    level = HalveLevel(above, width, height, components);
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
    glTexImage2D(target, i, internal_format, width, height, 0, format, GL_UNSIGNED_BYTE,
                 level.data());
    above = level.data();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return true;
}

void AllocateMipLevels(GLenum target, GLint internal_format, GLenum client_format,
                       GLenum client_type, int width, int height) {
  for (int i = 1; width > 1 || height > 1; ++i) {
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
    glTexImage2D(target, i, internal_format, width, height, 0, client_format, client_type,
                 nullptr);
  }
}
