// An image decoded for a texture, as the loader decodes files and in-memory pictures.
// No GL context is current here, so the loader's fixed size limits apply.
#include "harness.h"
#include "harness_support.h"
#include "util/texture/image_loader.h"
#include "util/texture/texture.h"

namespace oxfuzz {

int FuzzImage(const uint8_t* data, size_t size) {
  HarnessScope scope;
  const std::vector<unsigned char> bytes(data, data + size);
  ExpectRefusalOrSuccess([&] {
    Texture texture;
    (void)decode_image(texture, "picture.png", bytes, (size & 1) != 0);
    const size_t expected = size_t{texture.width} * texture.height * (texture.bpp / 8);
    if (texture.imageData.size() != expected) throw std::logic_error("pixels do not match the size");
  });
  return 0;
}

}  // namespace oxfuzz
