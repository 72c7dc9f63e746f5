// Production 8 as shipped: the whole show plays from its pack to the end of the song and
// exits by itself; a dump run at a small window shows every one of the ten scenes at the
// beats the choreography selects it, each picture lit and moving, and the show fades in
// from black and out to black without a stretch blown out to white.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/dump_frames.h"
#include "support/scene_stretches.h"
#include "support/test_support.h"
#include "support/x_session.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::XServer;
namespace fs = std::filesystem;

namespace {

constexpr double kBeatsPerSecond = 160.0 / 60.0;
constexpr int kWidth = 640, kHeight = 274;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::map<std::string, std::string> Env(const XServer& x) {
  return {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}, {"OXTRELLE_UNATTENDED", "1"}};
}

fs::path RunTree() { return fs::path(OXTRELLE_BINARY_DIR) / "run/8"; }
fs::path Pack() { return RunTree() / "data.zdr"; }

TEST(ProductionEightE2E, PlaysTheWholeShowFromItsPackAndExits) {
  ASSERT_TRUE(fs::exists(Pack())) << "build the default target first";
  XServer x("1280x548x24");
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

// One decoded video frame as RGB24.
std::vector<uint8_t> FrameAt(const std::vector<fs::path>& avis, int64_t frame, int64_t frames_in_first) {
  const fs::path& file = frame < frames_in_first ? avis[0] : avis.at(1);
  const int64_t index = frame < frames_in_first ? frame : frame - frames_in_first;
  TempDir dir;
  const fs::path raw = dir / "frame.rgb";
  const auto r = testsupport::RunCommand("ffmpeg -v error -i " + Quote(file) + " -vf 'select=eq(n\\," +
                                         std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
                                         Quote(raw));
  if (r.exit_code != 0) return {};
  return testsupport::ReadAll(raw);
}

// Share of pixels brighter than a dim night sky.
double LitShare(const std::vector<uint8_t>& rgb) {
  size_t lit = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 3 * 40) ++lit;
  return rgb.empty() ? 0.0 : double(lit) / double(rgb.size() / 3);
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

// The whole show dumped at a small size: about 13 minutes on this machine.
TEST(ProductionEightE2E, DumpShowsEverySceneLitAndMovingInItsStretch) {
  ASSERT_TRUE(fs::exists(Pack())) << "build the default target first";
  ASSERT_TRUE(testsupport::HaveProgram("ffmpeg"));
  XServer x(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
  ASSERT_TRUE(x.ok());
  TempDir dir;
  fs::copy_file(Pack(), dir / "data.zdr");
  auto env = Env(x);
  env["OXTRELLE_DUMP_VIDEO"] = "1";
  const auto start = std::chrono::steady_clock::now();
  ChildProcess player(OXTRELLE_PROGRAM, dir.path().string(), env);
  ASSERT_EQ(player.Wait(3600s), 0) << player.output();
  std::printf("dump run of production 8 at %dx%d: %.0f s\n", kWidth, kHeight,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

  std::vector<fs::path> avis;
  for (int part = 1; part <= 9; ++part) {
    char name[64];
    std::snprintf(name, sizeof name, "Zendrift Star System.%02d.avi", part);
    if (fs::exists(dir / name)) avis.push_back(dir / name);
  }
  ASSERT_FALSE(avis.empty()) << player.output();
  const auto count = testsupport::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                             "stream=nb_read_frames,width,height -of csv=p=0 " + Quote(avis[0]));
  ASSERT_EQ(count.exit_code, 0) << count.out;
  int width = 0, height = 0;
  long long frames_in_first = 0;
  ASSERT_EQ(std::sscanf(count.out.c_str(), "%d,%d,%lld", &width, &height, &frames_in_first), 3) << count.out;
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);

  // The middle of every stretch in which a layer selects a scene.
  const testsupport::ShowTracks show = testsupport::ReadShowTracks(RunTree(), 8, 10, 1.0);
  std::map<int, int> seen;
  for (const testsupport::SceneStretch& s : show.stretches) {
    const double beat = (s.from + s.to) / 2;
    SCOPED_TRACE(testing::Message() << "scene " << s.scene << " at beat " << beat);
    const int64_t frame = int64_t(beat / kBeatsPerSecond * 30.0);
    const std::vector<uint8_t> a = FrameAt(avis, frame, frames_in_first);
    const std::vector<uint8_t> b = FrameAt(avis, frame + 8, frames_in_first);
    ASSERT_EQ(a.size(), size_t(kWidth) * kHeight * 3);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_GT(LitShare(a), 0.01) << "the picture is black";
    if (s.layer == 0) {
      EXPECT_GT(MeanDifference(a, b), 0.2) << "the picture does not move";
    }
    ++seen[s.scene];
  }
  for (int scene = 0; scene < 10; ++scene) EXPECT_GT(seen[scene], 0) << "scene " << scene << " is never shown";

  testsupport::ExpectDarkEndsAndNoWhiteStretch(avis, 2.0);
}

}  // namespace
