// The soundtrack's costs on a 3-minute MP3 (made with sox and LAME in /tmp): decoding the
// whole song into memory next to the mpg123 tool writing a WAV of the same file, the
// spectrum table an effect builds at set-up (16 spectra per beat at 160 bpm), and the
// steadiness of the beat seen by 60 Hz frames while the song plays.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

bool Run(const std::string& command) {
  const int rc = std::system(command.c_str());
  return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

template <typename F>
double BestOf(int runs, F f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point t0 = Clock::now();
    f();
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  return best;
}

}  // namespace

int main() {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::filesystem::path dir = "/tmp/oxtrelle_music_bench";
  std::filesystem::create_directories(dir);
  const std::string wav = (dir / "song.wav").string();
  const std::string mp3 = (dir / "song.mp3").string();
  if (!std::filesystem::exists(mp3)) {
    // Noise and a chord: a bit rate and a decoding load like a real soundtrack's.
    if (!Run("sox -n -r 44100 -c 2 -b 16 '" + wav +
             "' synth 180 pinknoise sine 220 sine 277 vol 0.4 2>/dev/null") ||
        !Run("lame --quiet -b 192 '" + wav + "' '" + mp3 + "'")) {
      std::fprintf(stderr, "could not make the test song with sox and lame\n");
      return 1;
    }
  }
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(mp3, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::printf("song: %s, %zu bytes\n", mp3.c_str(), bytes.size());

  // 1. Decoding.
  size_t decoded_values = 0;
  const double ours = BestOf(5, [&] {
    platform::DecodeResult r = platform::DecodeAudio(bytes.data(), bytes.size(), mp3);
    decoded_values = r.audio.samples.size();
  });
  const std::string out_wav = (dir / "mpg123_out.wav").string();
  const double tool = BestOf(5, [&] { Run("mpg123 -q -w '" + out_wav + "' '" + mp3 + "'"); });
  std::printf("decode to memory: %.3f s (%zu values = %.1f s of audio)\n", ours, decoded_values,
              decoded_values / 2.0 / 44100.0);
  std::printf("mpg123 -w out.wav: %.3f s\n", tool);
  std::printf("ratio ours / mpg123: %.2f\n", ours / tool);

  // 2. The spectrum table of the whole song.
  ResetDataFileService();
  SetDataFileMode(DataFileModeLoose);
  CreateSystemConfig(8, 0);
  Config().musicFile = mp3;
  Config().syncClient = 0;
  Config().bpm = 160.0f;
  Config().timeOffset = 0.0f;
  const long rss_before_music = RssKb();
  Music music;
  const long rss_music = RssKb();
  const double beats = music.get_length_beats();
  const int steps = static_cast<int>(beats * 16);
  const long rss_before = RssKb();
  std::vector<std::vector<float>> table;
  const Clock::time_point t0 = Clock::now();
  table.reserve(steps);
  for (int i = 0; i < steps; ++i) {
    table.emplace_back(1024);
    music.get_fft(table.back().data(), i / 16.0);
  }
  const double table_s = Seconds(t0, Clock::now());
  const long rss_after = RssKb();
  std::printf("music object (decoded song, float copy): %.1f MB resident\n",
              (rss_music - rss_before_music) / 1024.0);
  std::printf(
      "spectrum table: %d spectra (%.1f beats x 16) in %.3f s (%.1f us each), "
      "%.1f MB of floats, resident +%.1f MB\n",
      steps, beats, table_s, table_s / steps * 1e6, steps * 1024.0 * 4 / 1048576.0,
      (rss_after - rss_before) / 1024.0);

  // 3. Beat steps between 60 Hz frames while playing.
  const int frames = 600;
  const double ideal = 1.0 / 60.0 * music.tempo / 60.0;
  std::vector<double> beat(frames), wall(frames);
  music.start();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
    music.update();
    beat[i] = music.get_beat();
    wall[i] = Seconds(start, Clock::now());
  }
  double max_step = 0, sum_step = 0, max_error = 0, max_frame = 0;
  for (int i = 1; i < frames; ++i) {
    const double step = beat[i] - beat[i - 1];
    max_frame = std::max(max_frame, wall[i] - wall[i - 1]);
    max_step = std::max(max_step, step);
    sum_step += step;
    // How far the beat's step strays from the wall time the frame really took.
    max_error = std::max(max_error, std::abs(step - (wall[i] - wall[i - 1]) * music.tempo / 60.0));
  }
  std::printf(
      "beat steps over %d frames at 60 Hz (%s driver): ideal %.5f, mean %.5f, max %.5f "
      "beats; largest difference from the frame's wall time %.6f beats\n",
      frames, std::getenv("SDL_AUDIODRIVER"), ideal, sum_step / (frames - 1), max_step, max_error);
  std::printf("longest frame: %.2f ms (a step of %.5f beats at that length)\n", max_frame * 1e3,
              max_frame * music.tempo / 60.0);
  std::printf("music over the run: %.3f s of song in %.3f s of wall time\n",
              (beat[frames - 1] - beat[0]) * 60.0 / music.tempo, wall[frames - 1] - wall[0]);
  return 0;
}
