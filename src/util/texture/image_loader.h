// The image decoder front end: encoded bytes (PNG, JPEG, BMP, Radiance HDR) to the
// 8-bit RGB or RGBA pixels of a Texture. Creates no GL object.
#pragma once

#include <string>
#include <vector>

class Texture;

// Reads `file` through the data-file service and decodes it into `texture`.
bool load_image(Texture& texture, const std::string& file, bool flip);

// Decodes `bytes` into the texture's imageData, bpp, width, height, format and
// internalFormat; with `flip` the first row stored is the picture's bottom row.
// Anything but 8-bit RGB or RGBA (and .hdr, which is brought down to 8 bits) is fatal,
// with `name` in the message.
bool load_image_from_memory(Texture& texture, const std::string& name,
                            const std::vector<unsigned char>& bytes, bool flip);

inline bool decode_image(Texture& texture, const std::string& name,
                         const std::vector<unsigned char>& bytes, bool flip) {
  return load_image_from_memory(texture, name, bytes, flip);
}
