// Productions 0 and 10 as a viewer gets them: each plays from its pack to the end of its
// song and exits by itself. Their pictures are checked stretch by stretch by a walk
// (tests/walk).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/player_run.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Production {
  int id;
  double bpm;
  double beats;
};

void PlaysToTheEnd(const Production& p) {
  const fs::path pack = fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(p.id) / "data.zdr";
  ASSERT_TRUE(fs::exists(pack)) << pack;
  testsupport::TempDir dir;
  fs::copy_file(pack, dir / "data.zdr");
  std::string out;
  const auto timeout = std::chrono::seconds(static_cast<int>(p.beats * 60.0 / p.bpm) + 240);
  EXPECT_EQ(testsupport::RunPlayer(dir.path(), p.id, "320x240x24", false, timeout, out), 0)
      << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  EXPECT_NE(out.find("Music stopped, quit event posted"), std::string::npos);
  EXPECT_EQ(out.find("stand-in"), std::string::npos) << "every scene of the set is a real one";
}

TEST(SpaceProductionsE2E, ProductionZeroPlaysFromItsPackToTheEnd) { PlaysToTheEnd({0, 160.0, 448.0}); }
TEST(SpaceProductionsE2E, ProductionTenPlaysFromItsPackToTheEnd) { PlaysToTheEnd({10, 136.0, 384.0}); }

}  // namespace
