// Production 7 ("Zendrift Recycling System") run by the real program from its pack alone:
// played to the end of its song. Its pictures are checked stretch by stretch by a walk
// (tests/walk).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/player_run.h"
#include "support/scene_stretches.h"
#include "support/test_support.h"

using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

constexpr int kProduction = 7;
constexpr int kScenes = 3;  // the train, the moon picture, the credits

fs::path RunTree() { return fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(kProduction); }

testsupport::ShowTracks ReadShow() { return testsupport::ReadShowTracks(RunTree(), kProduction, kScenes, 4.0); }

int RunPlayer(const fs::path& dir, const std::string& screen, bool dump, std::chrono::milliseconds timeout,
              std::string& output) {
  return testsupport::RunPlayer(dir, kProduction, screen, dump, timeout, output);
}

TEST(RecyclingE2E, PlaysFromItsPackToTheEnd) {
  ASSERT_TRUE(fs::exists(RunTree() / "data.zdr")) << "build the default target first";
  const testsupport::ShowTracks show = ReadShow();
  TempDir dir;
  fs::copy_file(RunTree() / "data.zdr", dir / "data.zdr");
  std::string out;
  const auto timeout = std::chrono::milliseconds(static_cast<long>((show.seconds + 120) * 1000));
  EXPECT_EQ(RunPlayer(dir.path(), "480x206x24", false, timeout, out), 0) << out;
  EXPECT_NE(out.find("[Clean exit from " + show.title + "]"), std::string::npos) << out;
  EXPECT_EQ(out.find("stand-in"), std::string::npos) << "every scene of the set is a real one";
}

}  // namespace
