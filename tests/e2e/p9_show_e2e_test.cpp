// Production 9 ("Roll Out") as a viewer gets it: it plays from its pack to the end of the
// song and exits by itself, and a video dump at a small window shows, in every section of
// the show, a lit picture that moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProduction = 9;
constexpr const char* kTitle = "Roll Out";
constexpr double kBpm = 75.0, kBeats = 352.0;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

fs::path PackFolder(const testsupport::TempDir& dir) {
  const fs::path pack = fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(kProduction) / "data.zdr";
  EXPECT_TRUE(fs::exists(pack)) << pack;
  fs::copy_file(pack, dir.path() / "data.zdr");
  return dir.path();
}

testsupport::RunResult Play(const fs::path& folder, const std::string& screen, bool dump, int timeout) {
  const std::string env = "cd " + Quote(folder.string()) + " && OXTRELLE_UNATTENDED=1 SDL_AUDIODRIVER=dummy" +
                          (dump ? " OXTRELLE_DUMP_VIDEO=1" : "");
  return testsupport::RunCommand(env + " xvfb-run -a -s " + Quote("-screen 0 " + screen) + " " +
                                     Quote(OXTRELLE_PRODUCTION_PROGRAM) + " " + std::to_string(kProduction) + " 2>&1",
                                 timeout);
}

std::string Tail(const std::string& s) { return s.substr(s.size() > 4000 ? s.size() - 4000 : 0); }

std::vector<unsigned char> FrameAtBeat(const fs::path& avi, double beat, int width, int height) {
  const fs::path raw = avi.parent_path() / "frame.rgb";
  fs::remove(raw);
  char at[32];
  std::snprintf(at, sizeof at, "%.3f", beat * 60.0 / kBpm);
  testsupport::RunCommand("ffmpeg -v error -y -ss " + std::string(at) + " -i " + Quote(avi.string()) +
                          " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + Quote(raw.string()));
  std::vector<unsigned char> rgb = fs::exists(raw) ? testsupport::ReadAll(raw) : std::vector<unsigned char>{};
  EXPECT_EQ(rgb.size(), size_t(width) * height * 3) << "frame at beat " << beat;
  return rgb;
}

TEST(RollOutE2E, PlaysFromItsPackToTheEnd) {
  testsupport::TempDir dir;
  const fs::path folder = PackFolder(dir);
  const auto run = Play(folder, "640x360x24", false, static_cast<int>(kBeats * 60.0 / kBpm) + 240);
  EXPECT_EQ(run.exit_code, 0) << Tail(run.out);
  EXPECT_NE(run.out.find("[Clean exit from " + std::string(kTitle) + "]"), std::string::npos) << Tail(run.out);
  EXPECT_EQ(run.out.find("stand-in"), std::string::npos) << "both scenes of the set are real ones";
}

TEST(RollOutE2E, DumpShowsEverySectionLitAndMoving) {
  testsupport::TempDir dir;
  const fs::path folder = PackFolder(dir);
  const auto run = Play(folder, "320x180x24", true, 3600);
  ASSERT_EQ(run.exit_code, 0) << Tail(run.out);
  const fs::path avi = folder / (std::string(kTitle) + ".01.avi");
  ASSERT_TRUE(fs::exists(avi)) << Tail(run.out);

  // Two moments a bar apart in each section: the caption over the ships, the ships, the
  // red volleys, the core, the formation, the greetings, the build-up, the blue answer
  // under the second caption, and its last bars.
  const double sections[] = {8, 32, 112, 176, 204, 236, 268, 296, 328};
  for (const double beat : sections) {
    SCOPED_TRACE("beat " + std::to_string(beat));
    const auto a = FrameAtBeat(avi, beat, 320, 180);
    const auto b = FrameAtBeat(avi, beat + 4, 320, 180);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    size_t lit = 0, bright = 0, changed = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
      const int sum = a[i] + a[i + 1] + a[i + 2];
      lit += sum > 120 ? 1 : 0;
      bright += sum > 720 ? 1 : 0;
    }
    for (size_t i = 0; i < a.size(); ++i) changed += std::abs(a[i] - b[i]) > 24 ? 1 : 0;
    EXPECT_GT(lit, size_t(320) * 180 / 20) << "lit";
    EXPECT_LT(bright, size_t(320) * 180 / 3) << "not blown out to white";
    EXPECT_GT(changed, a.size() / 200) << "the picture moves";
  }
}

}  // namespace
