// A Live set from the pack (where it is held decompressed), read into note data.
#include "harness.h"
#include "harness_support.h"
#include "util/music/note_data.h"

namespace oxfuzz {

int FuzzLiveSet(const uint8_t* data, size_t size) {
  HarnessScope scope;
  ServeFromPack("set.als", data, size);
  ExpectRefusalOrSuccess([&] { (void)ParseALS("set.als"); });
  return 0;
}

}  // namespace oxfuzz
