// The real program on a private X server: the set-up dialog driven with xdotool, the
// window, Escape, and the fatal path, read back from the program's log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "support/x_session.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::XServer;

namespace {

const char* kTitle = "Zendrift Star System";

// The real pack of production 8, as the build wrote it.
void InstallProductionPack(const std::filesystem::path& folder) {
  const std::filesystem::path pack = std::filesystem::path(OXTRELLE_BINARY_DIR) / "run/8/data.zdr";
  ASSERT_TRUE(std::filesystem::exists(pack)) << pack << " is missing: build the default target first";
  std::filesystem::copy_file(pack, folder / "data.zdr");
}

std::map<std::string, std::string> Env(const XServer& x, bool unattended = false) {
  std::map<std::string, std::string> env{{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}};
  env["OXTRELLE_UNATTENDED"] = unattended ? "1" : "0";
  return env;
}

// Gives the window the keyboard focus and types a key combination into it.
void PressKeys(const XServer& x, const std::string& window, const std::string& keys) {
  x.Run("xdotool windowfocus --sync " + window);
  x.Run("xdotool key --clearmodifiers " + keys);
}

}  // namespace

TEST(PlayerE2E, QuitInTheDialogSaysByeWithoutAWindow) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  ChildProcess player(OXTRELLE_PROGRAM, dir.path().string(), Env(x));
  const std::string dialog = x.WaitForWindow(kTitle, 20s);
  ASSERT_FALSE(dialog.empty()) << player.output();
  PressKeys(x, dialog, "alt+q");
  EXPECT_EQ(player.Wait(20s), 0) << player.output();
  EXPECT_NE(player.output().find("] Bye!\n"), std::string::npos) << player.output();
  EXPECT_TRUE(x.WaitForWindow(kTitle, 500ms).empty());
}

TEST(PlayerE2E, RunOpensTheWindowAndEscapeShutsDownCleanly) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  InstallProductionPack(dir.path());
  ChildProcess player(OXTRELLE_VERBOSE_PROGRAM, dir.path().string(), Env(x));
  const std::string dialog = x.WaitForWindow(kTitle, 20s);
  ASSERT_FALSE(dialog.empty()) << player.output();
  PressKeys(x, dialog, "alt+r");

  // Until the scene manager's start has faded the loading screen out, Escape is the
  // loading screen's (exit 1). The music starts after that, and keys pressed from then on
  // wait for the main loop, which reads them after drawing its first frame: only then
  // does Escape test the show's own orderly exit.
  ASSERT_TRUE(player.WaitForOutput("  Music started...", 180s)) << player.output();
  EXPECT_NE(player.output().find("OpenGL version: 4.5"), std::string::npos) << player.output();
  const std::string window = x.WaitForOtherWindow(kTitle, dialog, 10s);
  ASSERT_FALSE(window.empty()) << player.output();
  // The default choices: the widest display mode, fullscreen.
  std::string geometry;
  x.Run("xdotool getwindowgeometry " + window, &geometry);
  EXPECT_NE(geometry.find("1920x1080"), std::string::npos) << geometry;

  PressKeys(x, window, "Escape");
  EXPECT_EQ(player.Wait(120s), 0) << player.output();
  const std::string& out = player.output();
  size_t at = 0;
  for (const char* line : {"Got VK_ESCAPE", "Main loop done", "Destroying loading screen data",
                           "Destroying scenes", "Taking down window context",
                           "[Clean exit from Zendrift Star System]"}) {
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
}

TEST(PlayerE2E, MissingPackEndsThroughTheFatalPath) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  ChildProcess player(OXTRELLE_PROGRAM, dir.path().string(), Env(x, true));
  EXPECT_EQ(player.Wait(60s), 1) << player.output();
  const std::string& out = player.output();
  EXPECT_NE(out.find(":\nFailed to open data file data.zdr for reading."), std::string::npos) << out;
  EXPECT_NE(out.find("] Error in file "), std::string::npos) << out;
}

// "src/...cpp:N", where N is the line of the pack reader that refuses a missing pack: the
// fatal message names the place that raised it.
std::string MissingPackSite() {
  const std::string file = "src/util/data/datafile_pack.cpp";
  std::ifstream in(std::string(OXTRELLE_SOURCE_DIR) + "/" + file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.find("\"Failed to open data file {} for reading.\"") != std::string::npos)
      return file + ":" + std::to_string(number);
  ADD_FAILURE() << "no refusal of a missing pack in " << file;
  return file;
}

TEST(PlayerE2E, FatalErrorShowsAMessageBoxAndExitsWithOneAfterOk) {
  const std::string site = "Error in file " + MissingPackSite();
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  ChildProcess player(OXTRELLE_PROGRAM, dir.path().string(), Env(x));
  const std::string dialog = x.WaitForWindow(kTitle, 20s);
  ASSERT_FALSE(dialog.empty()) << player.output();
  PressKeys(x, dialog, "alt+r");
  const std::string box = x.WaitForWindow(site, 20s);
  ASSERT_FALSE(box.empty()) << player.output();
  // The program waits for the box to be answered.
  EXPECT_FALSE(player.WaitForOutput("never printed", 500ms));
  PressKeys(x, box, "Return");
  EXPECT_EQ(player.Wait(20s), 1) << player.output();
  EXPECT_NE(player.output().find(site + ":\nFailed to open data file data.zdr for reading."),
            std::string::npos)
      << player.output();
}
