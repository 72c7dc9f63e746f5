// Productions 0 and 10 as a viewer gets them: each plays from its pack to the end of its
// song and exits by itself, and a video dump of each at a small window shows, in every
// stretch where the choreography selects a scene, a picture that is not black and moves;
// each show fades in from black and out to black and its middle never stays blown out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dump_frames.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Production {
  int id;
  const char* title;
  double bpm;
  double beats;
  // Stretches of ActiveScene1st: from, to (beats) and the scene index shown.
  std::vector<std::tuple<double, double, int>> stretches;
};

const Production kZero{0, "Internal debug", 160.0, 448.0,
                       {{0, 32, 1}, {32, 64, 2}, {64, 192, 3}, {192, 224, 2}, {224, 288, 1}, {288, 352, 4},
                        {352, 416, 2}, {416, 448, 1}}};
const Production kTen{10, "The Ferry That Always Waits", 136.0, 384.0, {{0, 128, 0}, {128, 384, 0}}};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A fresh folder holding only the production's pack, as a viewer would run it.
fs::path PackFolder(const testsupport::TempDir& dir, int production) {
  const fs::path pack = fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(production) / "data.zdr";
  EXPECT_TRUE(fs::exists(pack)) << pack;
  fs::copy_file(pack, dir.path() / "data.zdr");
  return dir.path();
}

testsupport::RunResult Play(const fs::path& folder, int production, const std::string& screen, bool dump,
                            int timeout) {
  const std::string env = std::string("cd ") + Quote(folder.string()) +
                          " && OXTRELLE_UNATTENDED=1 SDL_AUDIODRIVER=dummy" + (dump ? " OXTRELLE_DUMP_VIDEO=1" : "");
  return testsupport::RunCommand(env + " xvfb-run -a -s " + Quote("-screen 0 " + screen) + " " +
                                     Quote(OXTRELLE_PRODUCTION_PROGRAM) + " " + std::to_string(production) + " 2>&1",
                                 timeout);
}

void PlaysToTheEnd(const Production& p) {
  testsupport::TempDir dir;
  const fs::path folder = PackFolder(dir, p.id);
  const double seconds = p.beats * 60.0 / p.bpm;
  const auto run = Play(folder, p.id, "640x480x24", false, static_cast<int>(seconds) + 240);
  EXPECT_EQ(run.exit_code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
  EXPECT_NE(run.out.find("Music stopped, quit event posted"), std::string::npos);
  EXPECT_EQ(run.out.find("stand-in"), std::string::npos) << "every scene of the set is a real one";
}

// One video frame at a time, as RGB bytes, decoded by ffmpeg.
std::vector<unsigned char> FrameAt(const fs::path& avi, double seconds, int& width, int& height) {
  const auto probe = testsupport::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                                             "-of csv=p=0 " + Quote(avi.string()));
  if (std::sscanf(probe.out.c_str(), "%d,%d", &width, &height) != 2) return {};
  const fs::path raw = avi.parent_path() / "frame.rgb";
  char at[32];
  std::snprintf(at, sizeof at, "%.3f", seconds);
  testsupport::RunCommand("ffmpeg -v error -y -ss " + std::string(at) + " -i " + Quote(avi.string()) +
                          " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + Quote(raw.string()));
  return testsupport::ReadAll(raw);
}

void DumpShowsEveryStretch(const Production& p) {
  testsupport::TempDir dir;
  const fs::path folder = PackFolder(dir, p.id);
  const double seconds = p.beats * 60.0 / p.bpm;
  const auto run = Play(folder, p.id, "320x240x24", true, static_cast<int>(seconds) * 8 + 300);
  ASSERT_EQ(run.exit_code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
  const fs::path avi = folder / (std::string(p.title) + ".01.avi");
  ASSERT_TRUE(fs::exists(avi)) << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);

  for (const auto& [from, to, scene] : p.stretches) {
    SCOPED_TRACE("beats " + std::to_string(from) + "-" + std::to_string(to) + ", scene " + std::to_string(scene));
    std::vector<std::vector<unsigned char>> frames;
    int w = 0, h = 0;
    for (const double f : {0.3, 0.6}) {
      const double beat = from + f * (to - from);
      frames.push_back(FrameAt(avi, beat * 60.0 / p.bpm, w, h));
      ASSERT_EQ(frames.back().size(), static_cast<size_t>(w) * h * 3) << "frame at beat " << beat;
      size_t lit = 0;
      for (size_t i = 0; i + 2 < frames.back().size(); i += 3)
        if (frames.back()[i] + frames.back()[i + 1] + frames.back()[i + 2] > 120) ++lit;
      EXPECT_GT(lit, static_cast<size_t>(w) * h / 200) << "not black at beat " << beat;
    }
    size_t changed = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) changed += std::abs(frames[0][i] - frames[1][i]) > 24 ? 1 : 0;
    EXPECT_GT(changed, frames[0].size() / 1000) << "the picture moves within the stretch";
  }
  testsupport::ExpectDarkEndsAndNoWhiteStretch(testsupport::DumpParts(folder, p.title), 2.0);
}

TEST(SpaceProductionsE2E, ProductionZeroPlaysFromItsPackToTheEnd) { PlaysToTheEnd(kZero); }
TEST(SpaceProductionsE2E, ProductionTenPlaysFromItsPackToTheEnd) { PlaysToTheEnd(kTen); }
TEST(SpaceProductionsE2E, ProductionZeroDumpShowsEveryScene) { DumpShowsEveryStretch(kZero); }
TEST(SpaceProductionsE2E, ProductionTenDumpShowsEveryScene) { DumpShowsEveryStretch(kTen); }

}  // namespace
