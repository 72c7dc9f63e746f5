// Productions 3, 4 and 5, and production 6 (one scene whose sub-scenes its own track
// chooses), run by the real program from their packs alone: played to the end, and
// dumped to video at a small window, where every stretch in which the choreography
// selects a scene (or sub-scene) shows a picture that is not black and that changes, the
// show fades in from black and out to black, and its middle never stays blown out.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/dump_frames.h"
#include "support/player_run.h"
#include "support/scene_stretches.h"
#include "support/test_support.h"
#include "support/x_session.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

fs::path RunTree(int production) { return fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(production); }

struct Show {
  std::string title;
  double seconds = 0;
  double tempo = 0;  // beats a minute
  int scenes = 0;
  double bar = 4;
  std::vector<testsupport::SceneStretch> stretches;
};

// Title, length and scene stretches of a production, from its run tree's loose files.
Show ReadShow(int production) {
  Show show;
  show.scenes = production == 3 || production == 6 ? 3 : 5;
  show.bar = production == 5 ? 16.0 : 4.0;
  const testsupport::ShowTracks tracks = testsupport::ReadShowTracks(
      RunTree(production), production, show.scenes, show.bar, production == 6 ? "subScene" : nullptr);
  show.title = tracks.title;
  show.tempo = tracks.tempo;
  show.seconds = tracks.seconds;
  show.stretches = tracks.stretches;
  return show;
}

using testsupport::AviFrameAt;
using testsupport::RunPlayer;

int LitPixels(const std::vector<unsigned char>& rgb) {
  int lit = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += (rgb[i] > 24 || rgb[i + 1] > 24 || rgb[i + 2] > 24) ? 1 : 0;
  return lit;
}

class MvProductionE2E : public ::testing::TestWithParam<int> {};

TEST_P(MvProductionE2E, PlaysFromItsPackToTheEnd) {
  const int production = GetParam();
  ASSERT_TRUE(fs::exists(RunTree(production) / "data.zdr")) << "build the default target first";
  const Show show = ReadShow(production);
  TempDir dir;
  fs::copy_file(RunTree(production) / "data.zdr", dir / "data.zdr");
  std::string out;
  const auto timeout = std::chrono::milliseconds(static_cast<long>((show.seconds + 120) * 1000));
  EXPECT_EQ(RunPlayer(dir.path(), production, "640x360x24", false, timeout, out), 0) << out;
  EXPECT_NE(out.find("[Clean exit from " + show.title + "]"), std::string::npos) << out;
}

TEST_P(MvProductionE2E, DumpShowsEverySceneWhereTheChoreographySelectsIt) {
  const int production = GetParam();
  ASSERT_TRUE(fs::exists(RunTree(production) / "data.zdr")) << "build the default target first";
  const Show show = ReadShow(production);
  TempDir dir;
  fs::copy_file(RunTree(production) / "data.zdr", dir / "data.zdr");
  std::string out;
  EXPECT_EQ(RunPlayer(dir.path(), production, "320x180x24", true, 3000s, out), 0) << out;
  const fs::path avi = dir / (show.title + ".01.avi");
  ASSERT_TRUE(fs::exists(avi)) << out;

  std::map<int, int> checked;
  const double seconds_per_beat = 60.0 / show.tempo;
  for (const testsupport::SceneStretch& s : show.stretches) {
    const double beat = s.from + 0.4 * (s.to - s.from);
    const double later = std::min(beat + show.bar, s.to - 0.5);
    const auto a = AviFrameAt(avi, beat * seconds_per_beat, dir.path());
    const auto b = AviFrameAt(avi, later * seconds_per_beat, dir.path());
    ASSERT_EQ(a.size(), 320u * 180 * 3);
    EXPECT_GT(LitPixels(a), 320 * 180 / 200) << "scene " << s.scene << " black at beat " << beat;
    EXPECT_NE(a, b) << "scene " << s.scene << " still between beats " << beat << " and " << later;
    ++checked[s.scene];
  }
  for (int i = 0; i < show.scenes; ++i) EXPECT_GT(checked[i], 0) << "scene " << i;
  testsupport::ExpectDarkEndsAndNoWhiteStretch(testsupport::DumpParts(dir.path(), show.title), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Productions, MvProductionE2E, ::testing::Values(3, 4, 5, 6));

}  // namespace
