// The image decoder front end: encoded bytes (PNG, JPEG, BMP, Radiance HDR) to the
// 8-bit RGB or RGBA pixels of a Texture. Creates no GL object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Texture;

// A picture as the decoder gives it: rows top first, 3 or 4 channels of 8 bits.
struct DecodedPicture {
  struct Free {
    void operator()(unsigned char* p) const;  // the decoder's own release
  };
  int width = 0;
  int height = 0;
  int channels = 0;
  std::unique_ptr<unsigned char, Free> pixels;
};

// Pictures are refused, before decoding, when a side is longer than the largest texture
// of the current GL context (kImageMaxSideWithoutContext when none is current) or when
// they have more than kImageMaxPixels pixels (256 MiB of RGBA).
inline constexpr int kImageMaxSideWithoutContext = 16384;
inline constexpr uint64_t kImageMaxPixels = uint64_t{1} << 26;

// The largest side a picture may have: the current GL context's largest texture, or
// kImageMaxSideWithoutContext when none is current.
int LargestPictureSide();

// Reads `file` through the data-file service and decodes it into `texture` (or takes it
// decoded from the pack's decode-ahead).
bool load_image(Texture& texture, const std::string& file, bool flip);

// Decodes `bytes` into the texture's imageData, bpp, width, height, format and
// internalFormat; with `flip` the first row stored is the picture's bottom row.
// Only PNG, JPEG, BMP and Radiance HDR are read, recognised by their first bytes. Anything
// but 8-bit RGB or RGBA (and .hdr, which is brought down to 8 bits) is fatal, with `name`
// in the message.
bool load_image_from_memory(Texture& texture, const std::string& name,
                            const std::vector<unsigned char>& bytes, bool flip);

// The checks and the decoding of load_image_from_memory, fatal nowhere: an empty string
// when `picture` holds the decoded picture, else the message that names what is wrong.
std::string DecodePicture(const std::string& name, const unsigned char* bytes, size_t size,
                          int largest_side, DecodedPicture& picture);

// Moves a decoded picture into the texture's imageData, bpp, width, height, format and
// internalFormat, the rows turned over with `flip`.
void StorePicture(Texture& texture, const std::string& name, DecodedPicture&& picture, bool flip);

inline bool decode_image(Texture& texture, const std::string& name,
                         const std::vector<unsigned char>& bytes, bool flip) {
  return load_image_from_memory(texture, name, bytes, flip);
}
