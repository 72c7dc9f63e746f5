// The image decoder front end: encoded bytes (PNG, JPEG, BMP, Radiance HDR) to the
// 8-bit RGB or RGBA pixels of a Texture. Creates no GL object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Texture;

// Pictures are refused, before decoding, when a side is longer than the largest texture
// of the current GL context (kImageMaxSideWithoutContext when none is current) or when
// they have more than kImageMaxPixels pixels (256 MiB of RGBA).
inline constexpr int kImageMaxSideWithoutContext = 16384;
inline constexpr uint64_t kImageMaxPixels = uint64_t{1} << 26;

// Reads `file` through the data-file service and decodes it into `texture`.
bool load_image(Texture& texture, const std::string& file, bool flip);

// Decodes `bytes` into the texture's imageData, bpp, width, height, format and
// internalFormat; with `flip` the first row stored is the picture's bottom row.
// Only PNG, JPEG, BMP and Radiance HDR are read, recognised by their first bytes. Anything
// but 8-bit RGB or RGBA (and .hdr, which is brought down to 8 bits) is fatal, with `name`
// in the message.
bool load_image_from_memory(Texture& texture, const std::string& name,
                            const std::vector<unsigned char>& bytes, bool flip);

inline bool decode_image(Texture& texture, const std::string& name,
                         const std::vector<unsigned char>& bytes, bool flip) {
  return load_image_from_memory(texture, name, bytes, flip);
}
