// Every seed and every regression input of the fuzz harnesses, replayed through the same
// entry points in the ordinary build: a reader that crashes, reads out of bounds (where it
// shows without a sanitizer), throws anything but a clean refusal or trips a harness's own
// check fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The seeds are collected once per test program, by the script the fuzz runs use.
const fs::path& SeedFolder() {
  static testsupport::TempDir folder;
  static const bool collected = [] {
    const std::string command = std::string("bash '") + OXTRELLE_FUZZ_DIR + "/collect-seeds.sh' '" +
                                OXTRELLE_BINARY_DIR + "' '" + (folder / "seeds").string() + "'";
    const testsupport::RunResult run = testsupport::RunCommand(command, 120);
    EXPECT_EQ(run.exit_code, 0) << command << "\n" << run.out;
    return true;
  }();
  (void)collected;
  static const fs::path seeds = folder / "seeds";
  return seeds;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// One test for all harnesses: the seeds are collected once per test process.
TEST(FuzzReplay, SeedsAndRegressionInputsRunCleanly) {
  for (const oxfuzz::Harness& harness : oxfuzz::AllHarnesses()) {
    SCOPED_TRACE(harness.name);
    const std::vector<fs::path> inputs = FilesIn(SeedFolder() / harness.name);
    // Every harness has committed regression inputs or seeds from the generated content.
    EXPECT_FALSE(inputs.empty()) << "no inputs for " << harness.name;
    for (const fs::path& input : FilesIn(fs::path(OXTRELLE_FUZZ_DIR) / "regressions" / harness.name)) {
      EXPECT_TRUE(fs::exists(SeedFolder() / harness.name / input.filename())) << input << " was not collected";
    }
    for (const fs::path& input : inputs) {
      const std::vector<unsigned char> bytes = testsupport::ReadAll(input);
      EXPECT_NO_THROW(harness.run(bytes.data(), bytes.size())) << harness.name << ": " << input.filename();
    }
  }
}

}  // namespace
