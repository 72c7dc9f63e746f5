/*
 * Checks the record CreateSystemConfig builds for each production id against a table of expected
 * values, that unknown ids throw yet leave a default record current, and that a second call
 * replaces the record. It then covers the windowed-mode rule, the missing-extension warning text,
 * the letterboxed loading viewport and the loading progress counter. Config() and
 * GetSystemConfig() reach one shared record, so each config test creates its own record before
 * reading it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "system/extensions.h"
#include "system/startup.h"
#include "system/system_config.h"
#include "util/data/loading_screen_layout.h"
#include "util/log.h"

namespace {

// One expected record per id. logo chooses between the single logo path and an empty loading
// image.
struct Row {
  int id;
  const char* title;
  bool logo;
  int screen, fade;
  const char* music;
  float bpm, volume, offset;
  int aw, ah;
};

// Ids 1 and 2 have no row; the unknown-id test expects them to throw.
const Row kRows[] = {
    {0, "Internal debug", true, 0, 500, "data/music/zendrift-star-system.xml", 136, 0.0f, 0, 21, 9},
    {3, "murrow - slow tide", false, 2, 1000, "data/music/Quenfel_-_Slow_Tide.mp3", 128, 1, 0, 21, 9},
    {4, "murrow - copper rain vale", false, 2, 2500, "data/music/Quenfel-Copper_Rain_Vale.mp3", 128, 1, 0, 21, 9},
    {5, "murrow - velmora", false, 2, 2500, "data/music/velmora.xml", 666, 1, 0, 21, 9},
    {6, "Harnfest 2019", true, 0, 1500, "data/music/harnfest2019.xml", 75, 1, 0, 21, 9},
    {7, "Zendrift Recycling System", true, 0, 1000, "data/music/ulvmark2020.xml", 140, 1, -0.04f, 21, 9},
    {8, "Zendrift Star System", true, 0, 500, "data/music/zendrift-star-system.xml", 160, 1, 0, 21, 9},
    {9, "Roll Out", true, 0, 500, "data/music/harnfest_2022_acid.xml", 75, 1, 0, 16, 9},
    {10, "The Ferry That Always Waits", true, 0, 500, "data/music/hey-tombel-09.mp3", 136, 1, 0, 21, 9},
};

}  // namespace

TEST(SystemConfig, ProductionTableRows) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.id);
    CreateSystemConfig(r.id, 1);
    const SystemConfig& c = Config();
    EXPECT_EQ(c.production, r.id);
    EXPECT_EQ(c.dataFileMode, 1);
    EXPECT_EQ(c.title, r.title);
    EXPECT_EQ(c.loadingImage, r.logo ? "data/common/images/zendrift_logo_16_9.png" : "");
    EXPECT_EQ(c.loadingScreen, r.screen);
    EXPECT_EQ(c.loadingFadeMs, r.fade);
    EXPECT_EQ(c.musicFile, r.music);
    // These values are assigned, not computed, so an exact float comparison holds.
    EXPECT_EQ(c.bpm, r.bpm);
    EXPECT_EQ(c.volume, r.volume);
    EXPECT_EQ(c.timeOffset, r.offset);
    EXPECT_EQ(c.aspectW, r.aw);
    EXPECT_EQ(c.aspectH, r.ah);
    // Fields no row sets keep their defaults.
    EXPECT_STREQ(c.syncHost, "127.0.0.1");
    EXPECT_EQ(c.width, -1);
    EXPECT_EQ(c.height, -1);
    EXPECT_EQ(c.fullscreen, 1);
    EXPECT_EQ(c.aaSamples, 4);
    EXPECT_EQ(c.vsync, 1);
    EXPECT_EQ(c.syncClient, 0);
    EXPECT_EQ(c.dumpVideo, 0);
  }
}

TEST(SystemConfig, UnknownIdsThrowAndLeaveDefaultsCurrent) {
  // Two gaps in the ids, the id past the last row, and a negative id.
  for (int id : {1, 2, 11, -1}) {
    SCOPED_TRACE(id);
    try {
      CreateSystemConfig(id, 2);
      FAIL() << "no error for id " << id;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unknown scene set in zendsystem!");
    }
    // Even after the throw a record exists, with the id and the mode set and everything else at
    // its defaults.
    ASSERT_NE(GetSystemConfig(), nullptr);
    EXPECT_EQ(Config().production, id);
    EXPECT_EQ(Config().dataFileMode, 2);
    EXPECT_EQ(Config().title, "");
    EXPECT_EQ(Config().bpm, 75.0f);
    EXPECT_EQ(Config().aspectW, 21);
  }
}

TEST(SystemConfig, SecondRecordReplacesTheFirst) {
  CreateSystemConfig(8, 1);
  Config().width = 1234;
  // The second record has a new address and a width back at -1, which shows the call builds a
  // fresh record rather than reusing the first.
  SystemConfig* first = GetSystemConfig().get();
  CreateSystemConfig(9, 0);
  EXPECT_NE(GetSystemConfig().get(), first);
  EXPECT_EQ(Config().width, -1);
  EXPECT_EQ(Config().title, "Roll Out");
}

TEST(Startup, WindowedIsForcedForVideoDumpAndLocalEditors) {
  struct Case {
    bool dump, sync;
    const char* host;
    bool windowed;
  } cases[] = {
      {false, false, "127.0.0.1", false}, {true, false, "127.0.0.1", true},
      {false, true, "localhost", true},   {false, true, "127.0.0.1", true},
      {false, true, "", true},            {false, true, "LOCALHOST", false},
      {false, true, "127.0.0.2", false},  {false, true, "editor.example", false},
      {false, false, "localhost", false},
  };
  CreateSystemConfig(8, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Config().dumpVideo = c.dump;
    Config().syncClient = c.sync;
    // syncHost is a fixed char array, and snprintf fills it bounded by its size.
    std::snprintf(Config().syncHost, sizeof Config().syncHost, "%s", c.host);
    EXPECT_EQ(MustForceWindowed(Config()), c.windowed);
  }
}

TEST(CapabilityCheck, WarningText) {
  // No names give empty text. One name reads "Extension", several read "Extensions" joined by ",
  // ", and both are followed by the same 418-character warning.
  EXPECT_EQ(MissingExtensionsText({}), "");
  const std::string one = MissingExtensionsText({"GLEW_ARB_point_sprite"});
  const std::string prefix = "Extension GLEW_ARB_point_sprite";
  ASSERT_EQ(one.substr(0, prefix.size()), prefix);
  const std::string warning = one.substr(prefix.size());
  EXPECT_EQ(warning.size(), 418u);
  EXPECT_EQ(warning.substr(0, 15), " not supported,");
  EXPECT_NE(warning.find("press OK. \n\n(Side effects"), std::string::npos);
  EXPECT_EQ(warning.back(), ')');

  const std::string three = MissingExtensionsText(
      {"GLEW_ARB_multitexture", "GLEW_ARB_point_sprite", "GLEW_ARB_depth_texture"});
  EXPECT_EQ(three, "Extensions GLEW_ARB_multitexture, GLEW_ARB_point_sprite, GLEW_ARB_depth_texture" +
                       warning);
  const auto& names = CheckedExtensionNames();
  // Fourteen names are checked, with point sprites the seventh.
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names.front(), "GLEW_ARB_vertex_program");
  EXPECT_EQ(names[6], "GLEW_ARB_point_sprite");
  EXPECT_EQ(names.back(), "GLEW_ARB_depth_texture");
}

TEST(LoadingScreenLayout, ViewportLetterboxesToTheAspect) {
  // Worked cases: 1000 / (21/9) = 428.6 gives height 428 and y = (1000 − 428) / 2 = 286. 1920 ×
  // 9/21 = 822.9 gives 822 and y = 129. At 2560 × 1080 the width 1080 × 16/9 = 1920 is centred at
  // x = 320. A zero height becomes 1, so the width is 1 and x = 399.
  struct Case {
    int w, h;
    float aspect;
    LoadingViewport expected;
  } cases[] = {
      {1000, 1000, 21.0f / 9.0f, {0, 286, 1000, 428}},
      {1920, 1080, 21.0f / 9.0f, {0, 129, 1920, 822}},
      {2560, 1080, 16.0f / 9.0f, {320, 0, 1920, 1080}},
      {800, 0, 4.0f / 3.0f, {399, 0, 1, 1}},  // a zero height counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const LoadingViewport v = ComputeLoadingViewport(c.w, c.h, c.aspect);
    EXPECT_EQ(v.x, c.expected.x);
    EXPECT_EQ(v.y, c.expected.y);
    EXPECT_EQ(v.width, c.expected.width);
    EXPECT_EQ(v.height, c.expected.height);
  }
}

TEST(LoadingScreenLayout, ProgressCountsUsedEntriesOrCycles) {
  int32_t counter = 0;
  // Here the progress is the third argument, out of a total given by the second.
  LoadingProgress p = NextLoadingProgress(1, 10, 4, counter);
  EXPECT_EQ(p.progress, 4);
  EXPECT_EQ(p.total, 10);
  counter = 498;
  // With zero arguments the counter advances by one: 498 becomes 499, out of 500.
  p = NextLoadingProgress(0, 0, 0, counter);
  EXPECT_EQ(p.progress, 499);
  EXPECT_EQ(p.total, 500);
  p = NextLoadingProgress(2, 7, 0, counter);
  EXPECT_EQ(p.progress, 0);  // starts again at the left
}
