// Productions 3, 4 and 5, and production 6 (one scene whose sub-scenes its own track
// chooses), run by the real program from their packs alone: each played to the end. The
// whole-song dump of production 3 checks the dump path itself: its frames fill two AVI
// files (the split), every frame and the whole song's sound are there, every stretch in
// which the choreography selects a scene shows a picture that is not black and that
// changes, the show fades in from black and out to black, and its middle never stays
// blown out. The pictures of the others are checked by walks (tests/walk).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scenes.h"
#include "support/dump_frames.h"
#include "support/player_run.h"
#include "support/scene_stretches.h"
#include "support/test_support.h"
#include "system/avi_writer.h"

using namespace std::chrono_literals;
using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

fs::path RunTree(int production) { return fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(production); }

testsupport::ShowTracks ReadShow(int production) {
  const int scenes = production == 3 || production == 6 ? 3 : 5;
  const double bar = production == 5 ? 16.0 : 4.0;
  return testsupport::ReadShowTracks(RunTree(production), production, scenes, bar,
                                     production == 6 ? "subScene" : nullptr);
}

std::string Tail(const std::string& s) { return s.substr(s.size() > 4000 ? s.size() - 4000 : 0); }

class MvProductionE2E : public ::testing::TestWithParam<int> {};

TEST_P(MvProductionE2E, PlaysFromItsPackToTheEnd) {
  const int production = GetParam();
  ASSERT_TRUE(fs::exists(RunTree(production) / "data.zdr")) << "build the default target first";
  const testsupport::ShowTracks show = ReadShow(production);
  TempDir dir;
  fs::copy_file(RunTree(production) / "data.zdr", dir / "data.zdr");
  std::string out;
  const auto timeout = std::chrono::milliseconds(static_cast<long>((show.seconds + 120) * 1000));
  EXPECT_EQ(testsupport::RunPlayer(dir.path(), production, "320x180x24", false, timeout, out), 0) << Tail(out);
  EXPECT_NE(out.find("[Clean exit from " + show.title + "]"), std::string::npos) << Tail(out);
}

INSTANTIATE_TEST_SUITE_P(Productions, MvProductionE2E, ::testing::Values(3, 4, 5, 6));

int LitPixels(const std::vector<unsigned char>& rgb) {
  int lit = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += (rgb[i] > 24 || rgb[i + 1] > 24 || rgb[i + 2] > 24) ? 1 : 0;
  return lit;
}

// Seconds of sound in an AVI file, as ffmpeg decodes it.
double SoundSeconds(const fs::path& avi) {
  const auto rate = testsupport::RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate "
                                            "-of csv=p=0 '" + avi.string() + "'");
  const auto bytes = testsupport::RunCommand("ffmpeg -v error -i '" + avi.string() +
                                             "' -map 0:a -f s16le -ac 2 - | wc -c");
  const double hz = std::atof(rate.out.c_str());
  return hz > 0 ? std::atof(bytes.out.c_str()) / 4.0 / hz : 0.0;
}

long VideoFrames(const fs::path& avi) {
  const auto r = testsupport::RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 '" + avi.string() + "'");
  return std::atol(r.out.c_str());
}

TEST(ProductionThreeE2E, WholeSongDumpSplitsAndShowsEverySceneWhereTheChoreographySelectsIt) {
  constexpr int kProduction = 3, kScenes = 3;
  ASSERT_TRUE(fs::exists(RunTree(kProduction) / "data.zdr")) << "build the default target first";
  const testsupport::ShowTracks show = ReadShow(kProduction);
  ASSERT_GT(show.seconds, 10.0);
  // The smallest 16:9 window whose frames overrun the first file by a good margin, so
  // that the dump goes on in a second one.
  const double frames = std::ceil(show.seconds * 30.0);
  int width = 320, height = 180;
  while (frames * double(DumpRowBytes(width)) * height < 1.15 * AVIWriter::kDefaultSplitThreshold) {
    width += 32;
    height = width * 9 / 16;
  }
  TempDir dir;
  fs::copy_file(RunTree(kProduction) / "data.zdr", dir / "data.zdr");
  std::string out;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  ASSERT_EQ(testsupport::RunPlayer(dir.path(), kProduction, screen, true, 1800s, out), 0) << Tail(out);
  EXPECT_NE(out.find("[Clean exit from " + show.title + "]"), std::string::npos) << Tail(out);
  const std::vector<fs::path> parts = testsupport::DumpParts(dir.path(), show.title);
  ASSERT_EQ(parts.size(), 2u) << "a dump of " << screen << " fills two files";

  // Every frame of the song, and its sound, across the two files.
  const long first = VideoFrames(parts[0]), second = VideoFrames(parts[1]);
  EXPECT_GT(second, 0);
  EXPECT_EQ(first + second, static_cast<long>(frames));
  const double sound = SoundSeconds(parts[0]) + SoundSeconds(parts[1]);
  EXPECT_NEAR(sound, show.seconds, 1.0 / 30.0) << "the whole song's sound";
  EXPECT_NEAR(double(first + second) / 30.0, sound, 1.0 / 30.0);

  std::map<int, int> checked;
  const double seconds_per_beat = 60.0 / show.tempo;
  const double bar = 4.0;
  for (const testsupport::SceneStretch& s : show.stretches) {
    const double beat = s.from + 0.4 * (s.to - s.from);
    const double later = std::min(beat + bar, s.to - 0.5);
    int w = 0, h = 0;
    const auto a = testsupport::FrameAt(parts, beat * seconds_per_beat, w, h);
    const auto b = testsupport::FrameAt(parts, later * seconds_per_beat, w, h);
    ASSERT_EQ(a.size(), size_t(width) * height * 3);
    EXPECT_GT(LitPixels(a), width * height / 200) << "scene " << s.scene << " black at beat " << beat;
    EXPECT_NE(a, b) << "scene " << s.scene << " still between beats " << beat << " and " << later;
    ++checked[s.scene];
  }
  for (int i = 0; i < kScenes; ++i) EXPECT_GT(checked[i], 0) << "scene " << i;
  testsupport::ExpectDarkEndsAndNoWhiteStretch(parts, 2.0);
}

}  // namespace
