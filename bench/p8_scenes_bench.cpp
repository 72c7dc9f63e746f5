// Production 8's ten scenes drawn from the run tree's choreography, each over its own
// stretch of the song: frame times (median and worst over a stretch of beats) and,
// with --png, the frames as pictures. Run from anywhere under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/p8_scenes_bench build/run/8
//     [--size 1280x548] [--png DIR] [--only INDEX] [--beats B1,B2,...] [--step BEATS]
#include <GL/glew.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "objects3d/model_cache.h"
#include "scenes.h"
#include "scenes/gh22newlaunch/gh22newlaunch.h"
#include "scenes/scene_classes.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/gl_state.h"
#include "util/gl_window.h"
#include "util/log.h"
#include "util/music/music.h"

namespace {

using Clock = std::chrono::steady_clock;
// The tick source handed to Music; the bench sets it before each frame, so the song position
// follows the chosen beat rather than wall time.
uint32_t g_ms = 0;

// VmHWM is the process's peak resident set so far, in KiB, or -1 when the line is absent.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// A scene's stretch of beats [from, to), its index for --only and the PNG names, and its factory.
struct Stretch {
  int index;
  const char* name;
  double from, to;
  std::function<std::unique_ptr<Scene>()> create;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: p8_scenes_bench RUN_TREE [--size WxH] [--png DIR] [--only I] [--beats a,b] [--step S]\n");
    return 2;
  }
  const std::filesystem::path run_tree = std::filesystem::absolute(argv[1]);
  int width = 1280, height = 548, only = -1;
  double step = 1.0;
  std::string png_dir;
  std::vector<double> beats;
  // Options are read in pairs; an option with no following value is ignored, unknown options are
  // skipped, and a --size that fails to parse keeps the 1280 x 548 default.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--size") std::sscanf(v.c_str(), "%dx%d", &width, &height);
    if (a == "--png") png_dir = std::filesystem::absolute(v).string();
    if (a == "--only") only = std::atoi(v.c_str());
    if (a == "--step") step = std::atof(v.c_str());
    // A comma-separated list: "16,20.5" gives 16 and 20.5; atof stops at each comma, and the
    // search then moves past it.
    if (a == "--beats") {
      size_t at = 0;
      while (at < v.size()) {
        beats.push_back(std::atof(v.c_str() + at));
        at = v.find(',', at);
        if (at == std::string::npos) break;
        ++at;
      }
    }
  }
  // Moving into the run tree lets the loose data files be found by their relative paths.
  if (chdir(run_tree.c_str()) != 0) {
    std::perror("chdir");
    return 1;
  }
  setenv("OXTRELLE_UNATTENDED", "1", 1);
  std::string error;
  if (!OpenGLWindow("p8 scenes", width, height, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  CreateSystemConfig(8, DataFileModeLoose);
  SetDataFileMode(DataFileModeLoose);
  // The tempo is fixed at 160 bpm, the same figure used below to turn beats into ticks.
  Config().musicFile.clear();
  Config().bpm = 160.0f;
  Music::SetTickSource([] { return g_ms; });
  Music music;
  music.start();
  // What the scene manager opens before any scene exists.
  OpenTrackTable(music, "", CommonTracks());
  ModelCache cache;
  KeyboardState keys;
  FrameInfo frame_info;

  // Listed in song order, so the index does not match the position; --only selects by index.
  const std::vector<Stretch> stretches = {
      {0, "Gh22text", 0, 16, CreateGh22text},
      {1, "Gh22NewLaunch", 16, 52, CreateGh22NewLaunch},
      {2, "Gh22RivuzSeparation", 52, 68, CreateGh22RivuzSeparation},
      {3, "Gh22PlanetRibbons", 68, 180, CreateGh22PlanetRibbons},
      {4, "Gh22StarSystem", 180, 200, CreateGh22StarSystem},
      {7, "Gh22Probe5Solo", 200, 224, CreateGh22Probe5Solo},
      {6, "Gh22SpacePlankton", 224, 288, CreateGh22SpacePlankton},
      {8, "Gh22Earth", 288, 352, CreateGh22Earth},
      {5, "GreetSpinner", 352, 416, CreateGreetSpinner},
      {9, "Gh22FftPlanet", 416, 448, CreateGh22FftPlanet},
  };
  // Both RGBA buffers are allocated once and reused for every frame of every scene.
  std::vector<uint8_t> pixels(size_t(width) * height * 4), flipped(pixels.size());
  for (const Stretch& s : stretches) {
    if (only >= 0 && s.index != only) continue;
    const auto load_start = Clock::now();
    std::unique_ptr<Scene> scene = s.create();
    scene->_music = &music;
    scene->_model_cache = &cache;
    scene->_keyboard = &keys;
    scene->_frame_info = &frame_info;
    scene->_aspect = float(width) / float(height);
    ResetGLState();
    scene->Init();
    scene->Reshape(width, height);
    const double load_ms = std::chrono::duration<double, std::milli>(Clock::now() - load_start).count();

    // A --beats list replaces the stretch for every scene; otherwise the stretch is sampled every
    // step beats, e.g. 16 to 52 with step 1 gives 36 frames.
    std::vector<double> at = beats;
    if (at.empty())
      for (double b = s.from; b < s.to; b += step) at.push_back(b);
    std::vector<double> times;
    uint64_t most_particles = 0;
    for (double beat : at) {
      // At 160 bpm, beat 16 is 16 * 60000 / 160 = 6000 ms; the fraction of a millisecond is
      // truncated.
      g_ms = uint32_t(beat * 60000.0 / 160.0);
      // update reads the new tick, so get_beat inside Draw sees the chosen beat.
      music.update();
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, width, height);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // The timer starts after the clear, so clearing the window is not counted in the frame time.
      const auto t0 = Clock::now();
      ResetGLState();
      scene->Reshape(width, height);
      scene->Draw();
      glFinish();
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      // Only Gh22NewLaunch reports particles; for every other scene the count stays 0 and is not
      // printed.
      if (auto* launch = dynamic_cast<Gh22NewLaunch*>(scene.get()))
        most_particles = std::max(most_particles, launch->ParticlesDrawn());
      if (!png_dir.empty()) {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // GL returns rows bottom-up, so rows are copied in reverse into the top-down order PNG
        // stores.
        for (int y = 0; y < height; ++y)
          std::memcpy(&flipped[size_t(y) * width * 4], &pixels[size_t(height - 1 - y) * width * 4], size_t(width) * 4);
        char name[256];
        // e.g. scene 1 at beat 16 gives scene1_beat016.00.png.
        std::snprintf(name, sizeof name, "%s/scene%d_beat%06.2f.png", png_dir.c_str(), s.index, beat);
        std::filesystem::create_directories(png_dir);
        stbi_write_png(name, width, height, 4, flipped.data(), width * 4);
      }
    }
    // Sorted copy: for an even count, size / 2 picks the upper of the two middle values.
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("scene %d %-20s init %.0f ms, %zu frames at %dx%d: median %.1f ms, worst %.1f ms",
                s.index, s.name, load_ms, times.size(), width, height, sorted[sorted.size() / 2],
                sorted.back());
    if (most_particles) std::printf(", up to %llu particles", (unsigned long long)most_particles);
    // The peak covers the whole process so far, including earlier scenes, not just this one.
    std::printf(", peak RSS %ld MiB\n", PeakKiB() / 1024);
    std::fflush(stdout);
  }
  return 0;
}
