// oxtrelle-pack: writes a run tree's data.zdr by running the player itself in data-file
// write mode over the tree's loose data/: the production loads as it would for a show
// (music, tracks, effects, every scene), every file it reads is recorded, the pack is
// written, and the run stops before playback. So the pack holds exactly what the
// production reads. Needs an X display (the build runs it under Xvfb).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "system/startup.h"
#include "system/system_config.h"
#include "util/data/datafile.h"

namespace {

constexpr const char* kUsage =
    "usage: oxtrelle-pack <production> <run tree>\n"
    "Loads the production from <run tree>/data the way the player does, in write mode, and\n"
    "writes <run tree>/data.zdr with every file it read. Needs an X display; set\n"
    "SDL_AUDIODRIVER=dummy where there is no sound device.\n";

bool KnownProduction(const char* text, int& id) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') return false;
  for (int32_t p : kProductionIds)
    if (p == value) {
      id = p;
      return true;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int production = 0;
  if (!KnownProduction(argv[1], production)) {
    std::fprintf(stderr, "oxtrelle-pack: %s is not a production id\n", argv[1]);
    return 2;
  }
  const std::filesystem::path tree = argv[2];
  std::error_code ec;
  if (!std::filesystem::is_directory(tree / "data", ec)) {
    std::fprintf(stderr, "oxtrelle-pack: %s has no data folder\n", (tree / "data").c_str());
    return 1;
  }
  std::filesystem::current_path(tree, ec);
  if (ec) {
    std::fprintf(stderr, "oxtrelle-pack: cannot enter %s: %s\n", tree.c_str(), ec.message().c_str());
    return 1;
  }
  // Nobody answers dialogs during a build.
  setenv("OXTRELLE_UNATTENDED", "1", 1);
  unsetenv("OXTRELLE_DUMP_VIDEO");
  unsetenv("OXTRELLE_SYNC_HOST");
  std::filesystem::remove("data.zdr", ec);

  const int code = RunPlayer(production, DataFileModeWrite, true);
  if (code != 0) return code;
  if (DataFileEntryCount() == 0) {
    std::filesystem::remove("data.zdr", ec);
    std::fprintf(stderr, "oxtrelle-pack: production %d read no files; refusing to write an empty pack\n",
                 production);
    return 1;
  }
  if (!std::filesystem::is_regular_file("data.zdr", ec)) {
    std::fprintf(stderr, "oxtrelle-pack: no data.zdr was written in %s\n", tree.c_str());
    return 1;
  }
  return 0;
}
