/*
 * Turns encoded picture bytes into a Texture's pixel fields in two steps. DecodePicture first runs
 * the guard checks and the header size limits, before the decoder allocates anything, then decodes
 * and returns a message instead of exiting. StorePicture copies the pixels into the texture,
 * turning the rows over when asked, and frees the decoder's buffer. load_image first asks the
 * decode-ahead for a picture already decoded under the same name and decodes only when it gets
 * none; load_image_from_memory makes any failure fatal.
 */
#include "util/texture/image_loader.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <stb/stb_image.h>

#include "util/data/datafile.h"
#include "util/log.h"
#include "util/texture/decode_ahead.h"
#include "util/texture/image_guard.h"
#include "util/texture/texture.h"

namespace {

// The failure message gives the name and the reason on two lines.
std::string LoadFailure(const std::string& name, const std::string& reason) {
  return "Failed to load image " + name + "\nFailure reason: " + reason;
}

}  // namespace

// The pixels come from stb, so the unique_ptr's deleter hands them back to stb's own release.
void DecodedPicture::Free::operator()(unsigned char* p) const { stbi_image_free(p); }

int LargestPictureSide() {
  // The query needs a current context; without one, or when it yields no positive side, the fixed
  // limit applies.
  if (glXGetCurrentContext() != nullptr) {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    if (side > 0) return side;
  }
  return kImageMaxSideWithoutContext;
}

bool load_image(Texture& texture, const std::string& file, bool flip) {
  const std::vector<unsigned char> bytes = LoadFile(file, "rb", false);
  DecodedPicture picture;
  // On false the picture is decoded from the bytes read above, so decode failures are reported
  // here as usual.
  if (TakeDecodedPicture(file, picture)) {
    StorePicture(texture, file, std::move(picture), flip);
    return true;
  }
  return load_image_from_memory(texture, file, bytes, flip);
}

bool load_image_from_memory(Texture& texture, const std::string& name,
                            const std::vector<unsigned char>& bytes, bool flip) {
  DecodedPicture picture;
  const std::string failure = DecodePicture(name, bytes.data(), bytes.size(), LargestPictureSide(), picture);
  if (!failure.empty()) OX_EXIT(failure);
  StorePicture(texture, name, std::move(picture), flip);
  return true;
}

std::string DecodePicture(const std::string& name, const unsigned char* bytes, size_t size,
                          int largest_side, DecodedPicture& picture) {
  // stb takes the length as an int; an empty buffer would hand it a null pointer.
  if (size == 0) return LoadFailure(name, "no data");
  // The size is refused above INT_MAX because stb takes the length as an int.
  if (size > static_cast<size_t>(INT_MAX)) return LoadFailure(name, "file too large");
  const int length = static_cast<int>(size);

  // The decoder would also take GIF, PSD, PIC, PNM and TGA, and TGA has no signature at
  // all: nearly any short file reads as one, of any size.
  if (!HasKnownImageSignature(bytes, size)) {
    return LoadFailure(name, "not a PNG, JPEG, BMP or Radiance HDR picture");
  }
  // The checks run in order: signature, then stream structure, then the header's size, then the
  // data's length. Each one runs before the decoder acts on the field it covers.
  if (const std::string fault = EncodedImageFault(bytes, size); !fault.empty()) {
    return LoadFailure(name, fault);
  }
  // The size comes from the header, before anything is decoded: a few bytes can announce
  // a picture of gigabytes.
  {
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels)) {
      const char* reason = stbi_failure_reason();
      return LoadFailure(name, reason ? reason : "unknown");
    }
    if (width <= 0 || height <= 0) {
      return LoadFailure(name, fmt::format("the picture is {} x {} pixels", width, height));
    }
    // With a largest side of 16384, 8192 × 20000 is refused here. 8192 × 8192 is exactly 2^26
    // pixels and passes the next check, while 8192 × 8193 fails it.
    if (width > largest_side || height > largest_side) {
      return LoadFailure(name, fmt::format("{} x {} pixels is larger than the largest texture, {} x {}", width,
                                           height, largest_side, largest_side));
    }
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kImageMaxPixels) {
      return LoadFailure(name, fmt::format("{} x {} pixels is more than the {} pixels a picture may have", width,
                                           height, kImageMaxPixels));
    }
    if (const std::string fault = ImageDataFault(bytes, size, width, height); !fault.empty()) {
      return LoadFailure(name, fault);
    }
  }

  // 16-bit pictures are refused before any decoding.
  if (stbi_is_16_bit_from_memory(bytes, length)) {
    return fmt::format("HDR 16 bit image not supported yet ({})", name);
  }

  int width = 0, height = 0, channels = 0;
  // A last argument of 0 keeps the file's own channel count, which is checked just below.
  picture.pixels.reset(stbi_load_from_memory(bytes, length, &width, &height, &channels, 0));
  if (!picture.pixels) {
    const char* reason = stbi_failure_reason();
    return LoadFailure(name, reason ? reason : "unknown");
  }
  // StorePicture handles only 3 or 4 channels, so other counts are freed here and refused.
  if (channels != 3 && channels != 4) {
    picture.pixels.reset();
    return fmt::format("Unexpected number of channels ({}) in file {}", channels, name);
  }
  picture.width = width;
  picture.height = height;
  picture.channels = channels;
  return {};
}

void StorePicture(Texture& texture, const std::string& name, DecodedPicture&& picture, bool flip) {
  const int width = picture.width, height = picture.height, channels = picture.channels;
  // Any count other than 3 is stored as RGBA.
  if (channels == 3) {
    texture.bpp = 24;
    texture.format = GL_RGB;
    texture.internalFormat = GL_RGB8;
  } else {
    texture.bpp = 32;
    texture.format = GL_RGBA;
    texture.internalFormat = GL_RGBA8;
  }

  texture.width = static_cast<uint32_t>(width);
  texture.height = static_cast<uint32_t>(height);
  // Rows are packed with no padding, so a 640-pixel RGB row is 1920 bytes.
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
  const size_t rows = static_cast<size_t>(height);
  texture.imageData.resize(row * rows);

  const unsigned char* source = picture.pixels.get();
  if (flip) {
    // GL's first row is the bottom of the picture.
    for (size_t i = 0; i < rows; ++i) {
      // Row i of the texture comes from row rows − 1 − i of the picture.
      std::memcpy(texture.imageData.data() + i * row, source + (rows - 1 - i) * row, row);
    }
  } else {
    std::memcpy(texture.imageData.data(), source, row * rows);
  }
  // The decoder's buffer is freed now, not when the caller's picture goes out of scope.
  picture.pixels.reset();

  LogVerbose("  Loaded {} ({}x{} {}bpp)", name, width, height, texture.bpp);
}
