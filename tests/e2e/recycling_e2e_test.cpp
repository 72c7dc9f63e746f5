// Production 7 ("Zendrift Recycling System") run by the real program from its pack alone:
// played to the end of its song, and dumped to video at a small window, where every
// stretch in which the choreography selects a scene shows that scene's picture: the
// train scene lit and moving, the moon picture pillarboxed, the credits changing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/player_run.h"
#include "support/scene_stretches.h"
#include "support/test_support.h"
#include "support/x_session.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

constexpr int kProduction = 7;
constexpr int kScenes = 3;  // the train, the moon picture, the credits
constexpr int kDumpWidth = 320, kDumpHeight = 137;

fs::path RunTree() { return fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(kProduction); }

testsupport::ShowTracks ReadShow() { return testsupport::ReadShowTracks(RunTree(), kProduction, kScenes, 4.0); }

int RunPlayer(const fs::path& dir, const std::string& screen, bool dump, std::chrono::milliseconds timeout,
              std::string& output) {
  return testsupport::RunPlayer(dir, kProduction, screen, dump, timeout, output);
}

// Pixels with a channel above 24, in the columns [x0, x1) of the rows [y0, y1) (top first).
int LitPixels(const std::vector<unsigned char>& rgb, int x0, int x1, int y0 = 0, int y1 = kDumpHeight) {
  int lit = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = &rgb[(static_cast<size_t>(y) * kDumpWidth + x) * 3];
      lit += (p[0] > 24 || p[1] > 24 || p[2] > 24) ? 1 : 0;
    }
  }
  return lit;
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

TEST(RecyclingE2E, DumpShowsEverySceneWhereTheChoreographySelectsIt) {
  ASSERT_TRUE(fs::exists(RunTree() / "data.zdr")) << "build the default target first";
  const testsupport::ShowTracks show = ReadShow();
  TempDir dir;
  fs::copy_file(RunTree() / "data.zdr", dir / "data.zdr");
  std::string out;
  const std::string screen = std::to_string(kDumpWidth) + "x" + std::to_string(kDumpHeight) + "x24";
  ASSERT_EQ(RunPlayer(dir.path(), screen, true, 3600s, out), 0) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  const fs::path avi = dir / (show.title + ".01.avi");
  ASSERT_TRUE(fs::exists(avi)) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);

  std::map<int, int> checked;
  const double seconds_per_beat = 60.0 / show.tempo;
  for (const testsupport::SceneStretch& s : show.stretches) {
    SCOPED_TRACE("layer " + std::to_string(s.layer) + ", scene " + std::to_string(s.scene) + ", beats " +
                 std::to_string(s.from) + "-" + std::to_string(s.to));
    const double beat = s.from + 0.4 * (s.to - s.from);
    const double later = std::min(beat + 4.0, s.to - 0.5);
    const auto a = testsupport::AviFrameAt(avi, beat * seconds_per_beat, dir.path());
    const auto b = testsupport::AviFrameAt(avi, later * seconds_per_beat, dir.path());
    ASSERT_EQ(a.size(), size_t(kDumpWidth) * kDumpHeight * 3);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_GT(LitPixels(a, 0, kDumpWidth), kDumpWidth * kDumpHeight / 20) << "lit at beat " << beat;
    if (s.scene == 1) {
      // The 4:3 moon picture in the 21:9 frame: dark bars beside a lit picture (the
      // credits may lie over the top of the left bar).
      const int bar = kDumpWidth / 6, middle = kDumpWidth * 2 / 3;
      EXPECT_LT(LitPixels(a, 0, bar - 4, kDumpHeight / 2), bar * kDumpHeight / 100) << "left bar";
      EXPECT_LT(LitPixels(a, kDumpWidth - bar + 4, kDumpWidth), bar * kDumpHeight / 50) << "right bar";
      EXPECT_GT(LitPixels(a, kDumpWidth / 2 - middle / 2, kDumpWidth / 2 + middle / 2), middle * kDumpHeight / 2);
    } else {
      EXPECT_NE(a, b) << "the picture changes between beats " << beat << " and " << later;
    }
    ++checked[s.scene];
  }
  for (int i = 0; i < kScenes; ++i) EXPECT_GT(checked[i], 0) << "scene " << i << " is selected somewhere";
}

}  // namespace
