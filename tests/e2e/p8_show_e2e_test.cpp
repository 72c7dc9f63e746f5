// Production 8 as shipped: the whole show plays from its pack to the end of the song and
// exits by itself. Its pictures are checked scene by scene by a walk (tests/walk).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "support/test_support.h"
#include "support/x_session.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::XServer;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> Env(const XServer& x) {
  return {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}, {"OXTRELLE_UNATTENDED", "1"}};
}

fs::path RunTree() { return fs::path(OXTRELLE_BINARY_DIR) / "run/8"; }
fs::path Pack() { return RunTree() / "data.zdr"; }

TEST(ProductionEightE2E, PlaysTheWholeShowFromItsPackAndExits) {
  ASSERT_TRUE(fs::exists(Pack())) << "build the default target first";
  XServer x("480x206x24");
  ASSERT_TRUE(x.ok());
  TempDir dir;
  fs::copy_file(Pack(), dir / "data.zdr");
  ChildProcess player(OXTRELLE_VERBOSE_PROGRAM, dir.path().string(), Env(x));
  // 168 s of music plus loading.
  EXPECT_EQ(player.Wait(600s), 0) << player.output();
  const std::string out = player.output();
  std::printf("%s\n", out.substr(0, 4000).c_str());
  EXPECT_NE(out.find("=== Done loading 10 scene(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("Music stopped, quit event posted"), std::string::npos) << out;
  EXPECT_NE(out.find("[Clean exit from Zendrift Star System]"), std::string::npos) << out;
}

}  // namespace
