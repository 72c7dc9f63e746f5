// A gzip-compressed file read from disk, as Live sets are when the player reads loose files.
#include "harness.h"
#include "harness_support.h"
#include "util/data/datafile.h"

namespace oxfuzz {

int FuzzGzip(const uint8_t* data, size_t size) {
  HarnessScope scope;
  // A smaller ceiling than the player's 512 MiB keeps runs fast; the check is the same.
  SetGzipSizeLimit(uint64_t{16} << 20);
  SetDataFileMode(DataFileModeLoose);
  const std::string path = WriteScratchFile("set.als", data, size);
  ExpectRefusalOrSuccess([&] { (void)LoadGzipFile(path, "rb", true); });
  return 0;
}

}  // namespace oxfuzz
