// The show as a whole: production 8 with a short soundtrack, packed by the player's own
// write mode, plays to its end and exits by itself; dumps itself into AVI files that
// ffprobe reads; and follows a sync-track editor of the test's own over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/loopback_editor.h"
#include "support/test_support.h"
#include "support/x_session.h"

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::LoopbackEditor;
using testsupport::TempDir;
using testsupport::XServer;
namespace fs = std::filesystem;

namespace {

// 2.01 s, 88641 sample frames: the last dumped frame gets a short slice of sound (441
// frames).
constexpr long kSongFrames = 88641;
constexpr double kSongSeconds = kSongFrames / 44100.0;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Production 8's run tree with its soundtrack swapped for a two-second one (sox and LAME),
// packed by oxtrelle-pack. Made once for all tests here.
class ShortShow {
 public:
  static const ShortShow& Get() {
    static ShortShow show;
    return show;
  }
  bool ok() const { return _error.empty(); }
  const std::string& error() const { return _error; }
  // A fresh folder with the pack (and an empty data/sync_tracker for the editor's saves).
  void Install(const fs::path& folder) const {
    fs::copy_file(_dir.path() / "data.zdr", folder / "data.zdr");
    fs::create_directories(folder / "data/sync_tracker");
  }

 private:
  ShortShow() {
    const fs::path run = fs::path(OXTRELLE_BINARY_DIR) / "run/8/data";
    const fs::path tool = fs::path(OXTRELLE_BINARY_DIR) / "tools/oxtrelle-pack";
    if (!fs::is_directory(run) || !fs::exists(tool)) {
      _error = run.string() + " or " + tool.string() + " is missing: build the default target first";
      return;
    }
    fs::copy(run, _dir.path() / "data", fs::copy_options::recursive);
    const fs::path wav = _dir.path() / "short.wav";
    const fs::path mp3 = _dir.path() / "data/music/zendrift-star-system.mp3";
    auto r = testsupport::RunCommand("sox -n -r 44100 -c 2 -b 16 " + Quote(wav) + " synth " +
                                     std::to_string(kSongSeconds) +
                                     " sine 330 sine 440 gain -6 && lame --silent -b 192 " +
                                     Quote(wav) + " " + Quote(mp3));
    if (r.exit_code != 0) {
      _error = "making the short song: " + r.out;
      return;
    }
    fs::remove(wav);
    XServer x("1280x720x24");
    if (!x.ok()) {
      _error = "no Xvfb";
      return;
    }
    r = testsupport::RunCommand("DISPLAY=" + x.display() + " SDL_AUDIODRIVER=dummy " + Quote(tool) +
                                " 8 " + Quote(_dir.path()), 300);
    if (r.exit_code != 0 || !fs::exists(_dir.path() / "data.zdr")) _error = "packing: " + r.out;
  }

  TempDir _dir;
  std::string _error;
};

std::map<std::string, std::string> UnattendedEnv(const XServer& x) {
  return {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}, {"OXTRELLE_UNATTENDED", "1"}};
}

// Lines must appear in this order.
void ExpectInOrder(const std::string& out, std::initializer_list<const char*> lines) {
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
}

TEST(ShowE2E, PlaysToTheEndOfTheSongAndExitsByItself) {
  const ShortShow& show = ShortShow::Get();
  ASSERT_TRUE(show.ok()) << show.error();
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  show.Install(dir.path());
  ChildProcess player(OXTRELLE_VERBOSE_PROGRAM, dir.path().string(), UnattendedEnv(x));
  EXPECT_EQ(player.Wait(120s), 0) << player.output();
  ExpectInOrder(player.output(),
                {"=== Loading post processing effects ===", "=== Done loading 10 scene(s)",
                 "Starting scenes", "  Music stopped, quit event posted", "Main loop done",
                 "Destroying scenes", "Scenes destructor: destroying scenes",
                 "[Clean exit from Zendrift Star System]"});
}

// Stream types and video frame counts as ffprobe reads them, one line per stream.
std::vector<std::pair<std::string, long>> Probe(const fs::path& file) {
  const auto r = testsupport::RunCommand(
      "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames "
      "-of csv=p=0 " + Quote(file));
  std::vector<std::pair<std::string, long>> streams;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    const std::string count = comma == std::string::npos ? "" : line.substr(comma + 1);
    streams.emplace_back(line.substr(0, comma),
                         count.empty() || count == "N/A" ? -1 : std::stol(count));
  }
  return streams;
}

TEST(ShowE2E, DumpRunWritesTheShowAsAviWithItsSoundtrack) {
  const ShortShow& show = ShortShow::Get();
  ASSERT_TRUE(show.ok()) << show.error();
  ASSERT_TRUE(testsupport::HaveProgram("ffprobe"));
  // An odd width: every read-back row is padded to four bytes.
  XServer x("641x361x24");
  ASSERT_TRUE(x.ok());
  TempDir dir;
  show.Install(dir.path());
  auto env = UnattendedEnv(x);
  env["OXTRELLE_DUMP_VIDEO"] = "1";
  ChildProcess player(OXTRELLE_VERBOSE_PROGRAM, dir.path().string(), env);
  ASSERT_EQ(player.Wait(300s), 0) << player.output();
  const std::string& out = player.output();
  ExpectInOrder(out, {"Dumping to video file Zendrift Star System.avi",
                      "Dumped frame 0 and wrote 2940 samples of audio",
                      "Dumped frame 60 and wrote 882 samples of audio",
                      "  Finished dumping, quit event posted", "Finished AVI writing",
                      "[Clean exit from Zendrift Star System]"});

  const fs::path avi = dir / "Zendrift Star System.01.avi";
  ASSERT_TRUE(fs::exists(avi)) << out;
  EXPECT_FALSE(fs::exists(dir / "Zendrift Star System.02.avi"));
  const auto streams = Probe(avi);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].first, "video");
  // One frame per 30th of a second that has sound: ceil(length x 30).
  EXPECT_EQ(streams[0].second, static_cast<long>(std::ceil(kSongSeconds * 30)));
  EXPECT_EQ(streams[0].second, 61);
  EXPECT_EQ(streams[1].first, "audio");
  // The sound, decoded by ffmpeg: the whole song, 16-bit stereo.
  const auto pcm = testsupport::RunCommand("ffmpeg -v error -i " + Quote(avi) +
                                           " -map 0:a -f s16le -ac 2 - | wc -c");
  EXPECT_EQ(std::stol(pcm.out), kSongFrames * 4) << pcm.out;
  // ffmpeg decodes every frame and the sound without complaint.
  const auto decode = testsupport::RunCommand("ffmpeg -v error -i " + Quote(avi) + " -f null - 2>&1");
  EXPECT_EQ(decode.exit_code, 0) << decode.out;
  EXPECT_EQ(decode.out, "");
}

TEST(ShowE2E, SyncClientFollowsTheEditorAndSavesOnItsCommand) {
  const ShortShow& show = ShortShow::Get();
  ASSERT_TRUE(show.ok()) << show.error();
  LoopbackEditor editor;
  ASSERT_TRUE(editor.ok()) << "port 1338 is taken";
  XServer x("800x600x24");
  ASSERT_TRUE(x.ok());
  TempDir dir;
  show.Install(dir.path());
  auto env = UnattendedEnv(x);
  env["OXTRELLE_SYNC_HOST"] = "127.0.0.1";
  ChildProcess player(OXTRELLE_VERBOSE_PROGRAM, dir.path().string(), env);

  EXPECT_EQ(editor.Accept(60s), "hello, synctracker!") << player.output();
  const int fov = editor.WaitForTrackRequest("cameraFoV", 30s);
  ASSERT_GE(fov, 0) << player.output();
  ASSERT_TRUE(player.WaitForOutput("Starting scenes", 120s)) << player.output();

  // A key on row 16 of cameraFoV, then save.
  editor.SetKey(static_cast<uint32_t>(fov), 16, 72.5f, 1);
  editor.SaveTracks();
  const fs::path saved = dir / "data/sync_tracker/_cameraFoV.track";
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(saved) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(saved)) << player.output();
  // The file: key count, then row, value, type of each key, little-endian. The track
  // holds its default on row 0 until the editor replaces it, then the editor's key.
  const std::vector<unsigned char> bytes = testsupport::ReadAll(saved);
  ASSERT_EQ(bytes.size(), 4u + 2 * 9u) << "two keys";
  EXPECT_EQ(bytes[0], 2);
  float first = 0, second = 0;
  std::memcpy(&first, bytes.data() + 8, 4);
  EXPECT_EQ(first, 45.0f) << "cameraFoV's default";
  EXPECT_EQ(bytes[13], 16) << "row of the editor's key";
  std::memcpy(&second, bytes.data() + 17, 4);
  EXPECT_EQ(second, 72.5f);
  EXPECT_EQ(bytes[21], 1) << "linear";

  // As a sync client the show does not end with the song: the viewer ends it.
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(kSongSeconds * 1000) + 1500));
  EXPECT_EQ(player.output().find("Music stopped"), std::string::npos) << player.output();
  std::string window;
  x.Run("xdotool search --name 'Zendrift Star System' | head -1", &window);
  while (!window.empty() && (window.back() == '\n')) window.pop_back();
  ASSERT_FALSE(window.empty());
  x.Run("xdotool windowfocus --sync " + window + " key Escape");
  EXPECT_EQ(player.Wait(60s), 0) << player.output();
}

}  // namespace
