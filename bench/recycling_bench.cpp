// Production 7 ("Zendrift Recycling System") on this machine: load time and peak memory
// of its pack, then whole frames of the scene manager (with its composition buffer of
// SystemConfig::aaSamples samples) at beats across the song, its own choreography and
// song in force, reported per stretch of the show as median and worst frame time; the
// laser accents are measured on their own. Needs a display (xvfb-run -s "-screen 0
// 1920x1080x24") and the run tree build/run/7.
//   recycling_bench [run tree] [--size 1920x1080] [--step BEATS] [--frames N] [--png DIR]
//                   [--beats B1,B2,...] [--set TRACK=VALUE]...
// --beats measures (and with --png writes) only those beats; --set holds a track at a
// value, to see what one setting costs.
#include <GL/glew.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "platform/window.h"
#include "scenes.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/gl_window.h"
#include "util/music/music.h"

namespace fs = std::filesystem;

namespace {

struct Stretch {
  double from, to;
  const char* what;
};
// The show's stretches as its choreography keys them.
const Stretch kStretches[] = {
    {0, 16, "text mode alone: rotozoom and logo"},   {16, 32, "text mode alone: fire"},
    {32, 64, "monitor close: rotozoom, then fire"}, {64, 96, "stage wide: spectrum, fire, train"},
    {96, 128, "keyboard with the lead"},            {128, 160, "monitor: typed greetings"},
    {160, 192, "spectrum and train"},               {192, 216, "moon picture"},
    {216, 224, "text mode alone: rotozoom"},        {224, 256, "stage: box fire"},
    {256, 288, "keyboard with the lead, again"},    {288, 320, "monitor: typed greetings, page 2"},
    {320, 352, "stage wide, finale"},               {352, 384, "credits over the moon picture"}};
const double kLaserBeats[] = {64.5, 128.5, 176.5, 184.5, 224.5, 288.5, 320.5, 344.5};

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Frame times (ms) of `frames` frames with the song held at the beat.
std::vector<double> FramesAt(Scenes& scenes, double beat, int frames) {
  Music& music = scenes.music();
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) {
    music.set_seconds((beat - music.offset) * 60.0 / music.tempo);
    const auto start = std::chrono::steady_clock::now();
    scenes.Frame();
    glFinish();
    ms.push_back(Seconds(start) * 1000.0);
  }
  return ms;
}

void SaveWindow(const std::string& path, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  stbi_flip_vertically_on_write(1);
  stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3);
}

void Report(const char* what, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  std::printf("%-40s median %7.1f ms  worst %7.1f ms  (%zu frames)\n", what, ms[ms.size() / 2], ms.back(),
              ms.size());
  std::fflush(stdout);
}

std::vector<double> ParseList(const std::string& text) {
  std::vector<double> values;
  for (size_t at = 0; at < text.size();) {
    values.push_back(std::atof(text.c_str() + at));
    at = text.find(',', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path repo = fs::path(__FILE__).parent_path().parent_path();
  fs::path tree = repo / "build/run/7";
  int width = 1920, height = 1080, frames = 3;
  double step = 4.0;
  std::string png_dir;
  std::vector<double> only;
  std::vector<std::pair<std::string, float>> held;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--size") {
      std::sscanf(v.c_str(), "%dx%d", &width, &height);
      ++i;
    } else if (a == "--step") {
      step = std::max(std::atof(v.c_str()), 0.25);
      ++i;
    } else if (a == "--frames") {
      frames = std::max(std::atoi(v.c_str()), 1);
      ++i;
    } else if (a == "--png") {
      png_dir = fs::absolute(v).string();
      ++i;
    } else if (a == "--set" && v.find('=') != std::string::npos) {
      held.emplace_back(v.substr(0, v.find('=')), std::strtof(v.c_str() + v.find('=') + 1, nullptr));
      ++i;
    } else if (a == "--beats") {
      only = ParseList(v);
      ++i;
    } else {
      tree = a;
    }
  }
  tree = fs::absolute(tree);
  if (!fs::exists(tree / "data.zdr")) {
    std::fprintf(stderr, "%s has no data.zdr: build oxtrelle-run-7 first\n", tree.c_str());
    return 1;
  }
  fs::current_path(tree);
  std::string error;
  if (!OpenGLWindow("recycling bench", width, height, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto load_start = std::chrono::steady_clock::now();
  CreateSystemConfig(7, DataFileModeRead);
  SetDataFileMode(DataFileModeRead);
  ReadDataFile("data.zdr");
  SystemConfig& config = Config();
  config.width = width;
  config.height = height;
  config.hdc = platform::MainWindow();
  auto scenes = std::make_unique<Scenes>();
  // The song is not played: each frame sets its position. Acting as sync client keeps the
  // manager from taking the still song for its end.
  config.syncClient = 1;
  for (const auto& [name, value] : held) {
    bool found = false;
    for (SyncTrackEntry& entry : scenes->music().sync_tracks) {
      if (entry.name != name || !entry.track) continue;
      entry.track->keys = {SyncKey{0, value, SyncHold}};
      found = true;
    }
    std::printf("%s held at %g%s\n", name.c_str(), value, found ? "" : " (no such track)");
  }
  std::printf("load: %.2f s (pack, song, spectra, scenes), peak memory %.0f MiB\n", Seconds(load_start), PeakMiB());
  std::printf("render size %dx%d, composition buffer %d samples\n", scenes->letterbox().render_width,
              scenes->letterbox().render_height, config.aaSamples);
  if (!png_dir.empty()) fs::create_directories(png_dir);

  auto measure = [&](double beat) {
    const std::vector<double> ms = FramesAt(*scenes, beat, frames);
    if (!png_dir.empty()) {
      char name[64];
      std::snprintf(name, sizeof name, "/beat%06.2f.png", beat);
      SaveWindow(png_dir + name, width, height);
    }
    return ms;
  };
  if (!only.empty()) {
    for (double beat : only) {
      char label[64];
      std::snprintf(label, sizeof label, "beat %.2f", beat);
      Report(label, measure(beat));
    }
  } else {
    for (const Stretch& s : kStretches) {
      std::vector<double> ms;
      for (double beat = s.from + step * 0.5; beat < s.to; beat += step) {
        bool laser = false;
        for (double l : kLaserBeats) laser = laser || (beat >= l - 0.5 && beat < l + 0.5);
        if (laser) continue;
        const std::vector<double> at = measure(beat);
        ms.insert(ms.end(), at.begin(), at.end());
      }
      char label[96];
      std::snprintf(label, sizeof label, "%3.0f-%3.0f %s", s.from, s.to, s.what);
      Report(label, ms);
    }
    std::vector<double> laser;
    for (double beat : kLaserBeats) {
      const std::vector<double> at = measure(beat);
      laser.insert(laser.end(), at.begin(), at.end());
    }
    Report("laser accents (one beat each)", laser);
  }
  std::printf("peak memory %.0f MiB\n", PeakMiB());
  scenes.reset();
  ReleaseSharedGLResources();
  return 0;
}
