// The packed data file, read from disk as the player reads data.zdr at start-up.
#include "harness.h"
#include "harness_support.h"
#include "util/data/datafile.h"

namespace oxfuzz {

int FuzzPack(const uint8_t* data, size_t size) {
  HarnessScope scope;
  const std::string path = WriteScratchFile("data.zdr", data, size);
  SetDataFileMode(DataFileModeRead);  // the pack is read only in this mode
  ExpectRefusalOrSuccess([&] {
    ReadDataFile(path);
    // Whatever was read must be servable.
    for (const DataFileEntry& entry : DataFileEntries()) (void)LoadFile(entry.name, "rb", false);
  });
  return 0;
}

}  // namespace oxfuzz
