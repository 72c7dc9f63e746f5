// A raw 16-colour picture from the pack. The picture's size is the scene's (from code),
// so the first two bytes pick it here; the rest is the file.
#include "harness.h"
#include "harness_support.h"
#include "util/ascii/rawloader.h"

namespace oxfuzz {

int FuzzRawPicture(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  HarnessScope scope;
  // The top bit of the first byte asks for a negative width, which must be refused.
  const int32_t width = (data[0] & 0x80) ? -static_cast<int32_t>(data[0] & 0x7F) : data[0];
  const int32_t height = data[1];
  ServeFromPack("picture.raw", data + 2, size - 2);
  ExpectRefusalOrSuccess([&] {
    RawLoader picture(nullptr, "picture.raw", width, height);
    for (const uint8_t p : picture._pixels) {
      if (p > 15) throw std::logic_error("a colour index beyond the palette");
    }
  });
  return 0;
}

}  // namespace oxfuzz
