// Production 9 ("Roll Out") as a viewer gets it: it plays from its pack to the end of the
// song and exits by itself. Its pictures are checked section by section by a walk
// (tests/walk).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/player_run.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProduction = 9;
constexpr double kBpm = 75.0, kBeats = 352.0;

std::string Tail(const std::string& s) { return s.substr(s.size() > 4000 ? s.size() - 4000 : 0); }

TEST(RollOutE2E, PlaysFromItsPackToTheEnd) {
  const fs::path pack = fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(kProduction) / "data.zdr";
  ASSERT_TRUE(fs::exists(pack)) << pack;
  testsupport::TempDir dir;
  fs::copy_file(pack, dir / "data.zdr");
  std::string out;
  const auto timeout = std::chrono::seconds(static_cast<int>(kBeats * 60.0 / kBpm) + 240);
  EXPECT_EQ(testsupport::RunPlayer(dir.path(), kProduction, "320x180x24", false, timeout, out), 0) << Tail(out);
  EXPECT_NE(out.find("[Clean exit from Roll Out]"), std::string::npos) << Tail(out);
  EXPECT_EQ(out.find("stand-in"), std::string::npos) << "both scenes of the set are real ones";
}

}  // namespace
