// Writes a run tree's data.zdr with the engine's own write mode: every named file is
// loaded through the data-file service from the run tree, then the pack is written.
// Usage: oxtrelle-pack <run tree> [[--nul] file under the run tree | @list file ...]
// "--nul" loads the next file with a trailing NUL, as the program's loaders of text
// (music descriptions, templates) and MIDI files do, so that the entry holds exactly the
// bytes that load returns. A list file holds one such argument per line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/data/datafile.h"
#include "util/log.h"

namespace {

// Arguments with every @list expanded, read before the working folder changes.
std::vector<std::string> ExpandArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '@') {
      std::ifstream in(arg.substr(1));
      if (!in) throw std::runtime_error("cannot read list " + arg.substr(1));
      for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        for (std::string w; words >> w;) args.push_back(w);
      }
    } else {
      args.push_back(arg);
    }
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <run tree> [[--nul] file | @list ...]\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<std::string> args = ExpandArguments(argc, argv);
    std::filesystem::current_path(argv[1]);
    SetDataFileMode(DataFileModeWrite);
    bool nul = false;
    for (const std::string& arg : args) {
      if (arg == "--nul") {
        nul = true;
        continue;
      }
      LoadFile(arg, "rb", nul);
      nul = false;
    }
    WriteDataFile("data.zdr");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oxtrelle-pack: %s\n", e.what());
    return 1;
  }
  return 0;
}
