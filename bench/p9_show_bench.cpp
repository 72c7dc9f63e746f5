// Production 9 through the whole scene manager (composition buffer with the configured
// anti-aliasing, 4x by default, post-processing and letterboxing) from its pack, with the
// song paused at chosen beats: the time to construct the manager (every scene's Init),
// whole-frame times per beat (first, median, worst) and the peak resident memory. Beside
// the wall-clock times it gives the median processor time a frame costs the process (all
// of the rasteriser's threads together), which a crowded machine disturbs far less.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/p9_show_bench build/run/9 \
//     [--size 1920x1080] [--beats B1,B2,...] [--frames N] [--png DIR]
#include <GL/glew.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

long PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
  return -1;
}

std::vector<double> ParseList(const std::string& text) {
  std::vector<double> out;
  for (size_t at = 0; at < text.size();) {
    out.push_back(std::atof(text.c_str() + at));
    at = text.find(',', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return out;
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

}  // namespace

int main(int argc, char** argv) {
  std::string tree = "build/run/9", png_dir;
  int width = 1920, height = 1080, frames = 5;
  std::vector<double> beats = {16, 60, 100, 130, 150, 200, 240, 300, 330};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--size") {
      std::sscanf(v.c_str(), "%dx%d", &width, &height);
      ++i;
    } else if (a == "--beats") {
      beats = ParseList(v);
      ++i;
    } else if (a == "--frames") {
      frames = std::max(1, std::atoi(v.c_str()));
      ++i;
    } else if (a == "--png") {
      png_dir = std::filesystem::absolute(v).string();
      ++i;
    } else {
      tree = a;
    }
  }
  if (chdir(tree.c_str()) != 0 || !std::filesystem::exists("data.zdr")) {
    std::fprintf(stderr, "%s has no data.zdr: build oxtrelle-run-9 first\n", tree.c_str());
    return 1;
  }
  setenv("OXTRELLE_UNATTENDED", "1", 1);
  std::string error;
  if (!OpenGLWindow("p9 show bench", width, height, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto load_start = Clock::now();
  CreateSystemConfig(9, DataFileModeRead);
  SetDataFileMode(DataFileModeRead);
  ReadDataFile("data.zdr");
  SystemConfig& config = Config();
  config.width = width;
  config.height = height;
  config.hdc = platform::MainWindow();
  auto scenes = std::make_unique<Scenes>();
  std::printf("load (pack, song, every scene's Init) %.0f ms; render %dx%d, %d samples\n", MsSince(load_start),
              scenes->letterbox().render_width, scenes->letterbox().render_height, config.aaSamples);
  Music& music = scenes->music();
  music.start();
  music.toggle_pause();
  if (!png_dir.empty()) std::filesystem::create_directories(png_dir);
  for (double beat : beats) {
    music.set_seconds((beat - music.offset) * 60.0 / music.tempo);
    std::vector<double> ms, cpu;
    for (int f = 0; f <= frames; ++f) {
      const auto t0 = Clock::now();
      const double c0 = ProcessCpuMs();
      scenes->Frame();
      glFinish();
      ms.push_back(MsSince(t0));
      if (f > 0) cpu.push_back(ProcessCpuMs() - c0);
    }
    std::sort(cpu.begin(), cpu.end());
    const double first = ms.front();
    std::vector<double> rest(ms.begin() + 1, ms.end());
    std::sort(rest.begin(), rest.end());
    std::printf("beat %7.2f  first %7.1f ms, median %7.1f ms, worst %7.1f ms (%d frames); processor %7.1f ms a frame\n",
                music.get_beat(), first, rest[rest.size() / 2], rest.back(), frames, cpu[cpu.size() / 2]);
    std::fflush(stdout);
    if (!png_dir.empty()) {
      char name[64];
      std::snprintf(name, sizeof name, "/beat%06.2f.png", beat);
      SaveWindow(png_dir + name, width, height);
    }
  }
  std::printf("peak resident memory %ld MiB\n", PeakMiB());
  scenes.reset();
  ReleaseSharedGLResources();
  return 0;
}
