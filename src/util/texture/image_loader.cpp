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
#include "util/texture/texture.h"

namespace {

// The formats the engine names, told apart by their first bytes. The decoder would also
// take GIF, PSD, PIC, PNM and TGA, and TGA has no signature at all: nearly any short file
// reads as one, of any size.
bool HasKnownSignature(const std::vector<unsigned char>& bytes) {
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 16));
  return head.starts_with("\x89PNG\r\n\x1a\n") || head.starts_with("\xFF\xD8\xFF") || head.starts_with("BM") ||
         head.starts_with("#?RADIANCE\n") || head.starts_with("#?RGBE\n");
}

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

// The Radiance decoder reads a run count of 0 forever once the data has ended (its byte
// reader then gives zeros and the run never advances). This walks the run-length data
// the way the decoder does, over the same bytes, and says whether it would get there.
bool HdrRunsEndInside(const std::vector<unsigned char>& bytes, int width, int height) {
  size_t pos = 0;
  const auto at_end = [&] { return pos >= bytes.size(); };
  const auto get = [&]() -> int { return at_end() ? 0 : bytes[pos++]; };
  // A header line as the decoder reads it: up to a newline, at most 1023 characters kept.
  const auto line = [&] {
    std::string text;
    char c = static_cast<char>(get());
    while (!at_end() && c != '\n') {
      text += c;
      if (text.size() == 1023) {
        while (!at_end() && get() != '\n') {
        }
        break;
      }
      c = static_cast<char>(get());
    }
    return text;
  };
  line();  // the signature
  for (;;) {
    const std::string text = line();
    if (text.empty() || text[0] == '\0') break;
  }
  line();  // the size, already read by the header check
  if (width < 8 || width >= 32768) return false;  // stored flat
  for (int row = 0; row < height; ++row) {
    const int c1 = get(), c2 = get();
    int length = get();
    if (c1 != 2 || c2 != 2 || (length & 0x80) != 0) return false;  // flat from here on
    length = (length << 8) | get();
    if (length != width) return false;  // refused by the decoder
    for (int component = 0; component < 4; ++component) {
      for (int x = 0; x < width;) {
        int count = get();
        if (count > 128) {
          get();
          count -= 128;
        } else if (count == 0 && at_end()) {
          return true;
        } else {
          for (int z = 0; z < count && z < width - x; ++z) get();
        }
        if (count > width - x) return false;  // refused by the decoder
        x += count;
      }
    }
  }
  return false;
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

  if (!HasKnownSignature(bytes)) {
    OX_EXITF("Failed to load image {}\nFailure reason: {}", name, "not a PNG, JPEG, BMP or Radiance HDR picture");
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
    if (bytes[0] == '#' && HdrRunsEndInside(bytes, width, height)) {
      OX_EXITF("Failed to load image {}\nFailure reason: bad RLE data in HDR (the data ends inside a run)", name);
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
