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
#include "util/texture/image_guard.h"
#include "util/texture/texture.h"

namespace {

// The largest side a texture may have: the driver's when a GL context is current, else
// the largest this machine's driver offers.
int LargestTextureSide() {
  if (glXGetCurrentContext() != nullptr) {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    if (side > 0) return side;
  }
  return kImageMaxSideWithoutContext;
}

}  // namespace

bool load_image(Texture& texture, const std::string& file, bool flip) {
  const std::vector<unsigned char> bytes = LoadFile(file, "rb", false);
  return load_image_from_memory(texture, file, bytes, flip);
}

bool load_image_from_memory(Texture& texture, const std::string& name,
                            const std::vector<unsigned char>& bytes, bool flip) {
  // stb takes the length as an int; an empty buffer would hand it a null pointer.
  if (bytes.empty()) OX_EXITF("Failed to load image {}\nFailure reason: {}", name, "no data");
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    OX_EXITF("Failed to load image {}\nFailure reason: {}", name, "file too large");
  }
  const int length = static_cast<int>(bytes.size());

  // The decoder would also take GIF, PSD, PIC, PNM and TGA, and TGA has no signature at
  // all: nearly any short file reads as one, of any size.
  if (!HasKnownImageSignature(bytes.data(), bytes.size())) {
    OX_EXITF("Failed to load image {}\nFailure reason: {}", name, "not a PNG, JPEG, BMP or Radiance HDR picture");
  }
  if (const std::string fault = EncodedImageFault(bytes.data(), bytes.size()); !fault.empty()) {
    OX_EXITF("Failed to load image {}\nFailure reason: {}", name, fault);
  }
  // The size comes from the header, before anything is decoded: a few bytes can announce
  // a picture of gigabytes.
  {
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
      const char* reason = stbi_failure_reason();
      OX_EXITF("Failed to load image {}\nFailure reason: {}", name, reason ? reason : "unknown");
    }
    if (width <= 0 || height <= 0) {
      OX_EXITF("Failed to load image {}\nFailure reason: the picture is {} x {} pixels", name, width, height);
    }
    const int side = LargestTextureSide();
    if (width > side || height > side) {
      OX_EXITF("Failed to load image {}\nFailure reason: {} x {} pixels is larger than the largest texture, {} x {}",
               name, width, height, side, side);
    }
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kImageMaxPixels) {
      OX_EXITF("Failed to load image {}\nFailure reason: {} x {} pixels is more than the {} pixels a picture may have",
               name, width, height, kImageMaxPixels);
    }
    if (const std::string fault = ImageDataFault(bytes.data(), bytes.size(), width, height); !fault.empty()) {
      OX_EXITF("Failed to load image {}\nFailure reason: {}", name, fault);
    }
  }

  if (stbi_is_16_bit_from_memory(bytes.data(), length)) {
    OX_EXITF("HDR 16 bit image not supported yet ({})", name);
  }

  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 0),
      stbi_image_free);
  if (!decoded) {
    const char* reason = stbi_failure_reason();
    OX_EXITF("Failed to load image {}\nFailure reason: {}", name, reason ? reason : "unknown");
  }

  if (channels == 3) {
    texture.bpp = 24;
    texture.format = GL_RGB;
    texture.internalFormat = GL_RGB8;
  } else if (channels == 4) {
    texture.bpp = 32;
    texture.format = GL_RGBA;
    texture.internalFormat = GL_RGBA8;
  } else {
    OX_EXITF("Unexpected number of channels ({}) in file {}", channels, name);
  }

  texture.width = static_cast<uint32_t>(width);
  texture.height = static_cast<uint32_t>(height);
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
  const size_t rows = static_cast<size_t>(height);
  texture.imageData.resize(row * rows);

  const unsigned char* source = decoded.get();
  if (flip) {
    // GL's first row is the bottom of the picture.
    for (size_t i = 0; i < rows; ++i) {
      std::memcpy(texture.imageData.data() + i * row, source + (rows - 1 - i) * row, row);
    }
  } else {
    std::memcpy(texture.imageData.data(), source, row * rows);
  }

  LogVerbose("  Loaded {} ({}x{} {}bpp)", name, width, height, texture.bpp);
  return true;
}
