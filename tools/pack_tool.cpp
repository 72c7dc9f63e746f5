// Writes a run tree's data.zdr with the engine's own write mode: every named file is
// loaded through the data-file service from the run tree, then the pack is written.
// Usage: oxtrelle-pack <run tree> [file under the run tree ...]
#include <cstdio>
#include <exception>
#include <filesystem>

#include "util/data/datafile.h"
#include "util/log.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <run tree> [file ...]\n", argv[0]);
    return 2;
  }
  try {
    std::filesystem::current_path(argv[1]);
    SetDataFileMode(DataFileModeWrite);
    for (int i = 2; i < argc; ++i) LoadFile(argv[i], "rb", false);
    WriteDataFile("data.zdr");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oxtrelle-pack: %s\n", e.what());
    return 1;
  }
  return 0;
}
