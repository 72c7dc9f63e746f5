// Renders the scenes of productions 0, 8 and 10 the way the scene manager does (wired,
// initialised and reshaped in set order, then drawn at chosen beats), writes frames to
// PNG and measures frame times. Run from a run tree under Xvfb:
//   cd build/run/10 && xvfb-run -a -s "-screen 0 1920x1080x24" ../../bench/space_scenes_bench
//       10 shots out/ 0:20 0+1:30        (scene 0 at beat 20, scene 0 with 1 over it at 30)
//   ... space_scenes_bench 10 time 0 16 384 0.5   (scene 0 from beat 16 to 384, every half beat)
#include <GL/glew.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "objects3d/model_cache.h"
#include "scenes.h"
#include "scenes/scene_classes.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/fbo/fbo.h"
#include "util/gl_state.h"
#include "util/gl_window.h"
#include "util/music/music.h"

namespace {

using Clock = std::chrono::steady_clock;
// The window, the shared FBO and the read-back all use this size; 1280 / 548 is about 2.34, close
// to the 21:9 (2.33) aspect each scene is given.
constexpr int kWidth = 1280, kHeight = 548;

// A scene's place in the set is the index that layer arguments name: production 0 holds the star
// system at 1, 2 and 4. Any other production gives an empty set, so every layer is skipped and
// frames stay black.
std::vector<std::unique_ptr<Scene>> MakeSet(int production) {
  std::vector<std::unique_ptr<Scene>> set;
  if (production == 0) {
    set.push_back(CreateGh22text());
    set.push_back(CreateGh22StarSystem());
    set.push_back(CreateGh22StarSystem());
    set.push_back(CreateGh22PlanetRibbons());
    set.push_back(CreateGh22StarSystem());
  } else if (production == 8) {
    set.push_back(CreateGh22text());
    set.push_back(CreateGh22NewLaunch());
    set.push_back(CreateGh22RivuzSeparation());
    set.push_back(CreateGh22PlanetRibbons());
    set.push_back(CreateGh22StarSystem());
    set.push_back(CreateGreetSpinner());
    set.push_back(CreateGh22SpacePlankton());
    set.push_back(CreateGh22Probe5Solo());
    set.push_back(CreateGh22Earth());
    set.push_back(CreateGh22FftPlanet());
  } else if (production == 10) {
    set.push_back(CreateConvolve23());
    set.push_back(CreateConvolve23Text());
  }
  return set;
}

void OpenCommonTracks(Music& m) {
  OpenTrackTable(m, "", CommonTracks());
}

// Splits on '+' in draw order, later layers over earlier: "0+1" gives {0, 1}. A part that is not a
// number gives 0.
std::vector<int> Layers(const std::string& text) {
  std::vector<int> layers;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, '+');) layers.push_back(std::atoi(part.c_str()));
  return layers;
}

}  // namespace

int main(int argc, char** argv) {
  // Both modes need at least a mode and one argument. A "time" run with fewer than seven arguments
  // loads everything and then draws nothing.
  if (argc < 4) {
    std::fprintf(stderr, "usage: space_scenes_bench <production> shots <folder> <layers:beat>...\n"
                         "       space_scenes_bench <production> time <scene> <from> <to> <step>\n");
    return 2;
  }
  setenv("OXTRELLE_UNATTENDED", "1", 1);
  const int production = std::atoi(argv[1]);
  const std::string mode = argv[2];
  std::string error;
  if (!OpenGLWindow("space scenes", kWidth, kHeight, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  SetDataFileMode(DataFileModeLoose);
  CreateSystemConfig(production, DataFileModeLoose);
  // The load time covers the song, the FBO and every scene's Init and first Reshape.
  const auto load_start = Clock::now();
  Music music;
  OpenCommonTracks(music);
  ModelCache cache;
  KeyboardState keys{};
  FrameInfo info{};
  FBO fbo(kWidth, kHeight, 1, 0);
  auto set = MakeSet(production);
  // Each scene gets its pointers before Init, and the GL state is reset before each Init so one
  // scene's settings do not carry into the next.
  for (auto& scene : set) {
    scene->_music = &music;
    scene->_fbo = &fbo;
    scene->_model_cache = &cache;
    scene->_keyboard = &keys;
    scene->_frame_info = &info;
    scene->_aspect = 21.0f / 9.0f;
    ResetGLState();
    scene->Init();
    scene->Reshape(kWidth, kHeight);
  }
  std::printf("load: %.0f ms\n", std::chrono::duration<double, std::milli>(Clock::now() - load_start).count());

  // Beats become song seconds as (beat - offset) * 60 / tempo, clamped at 0: at tempo 120 with
  // offset 0, beat 20 is 10 s. Indices outside the set are skipped. glFinish makes a timed frame
  // include the GPU's work.
  auto draw = [&](const std::vector<int>& layers, double beat) {
    music.set_seconds(std::max(0.0, (beat - music.offset) * 60.0 / music.tempo));
    music.update();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (int index : layers) {
      if (index < 0 || index >= static_cast<int>(set.size())) continue;
      ResetGLState();
      set[index]->Reshape(kWidth, kHeight);
      set[index]->Draw();
    }
    glFinish();
  };

  if (mode == "shots") {
    const std::string folder = argv[3];
    for (int i = 4; i < argc; ++i) {
      const std::string shot = argv[i];
      const size_t colon = shot.find(':');
      const auto layers = Layers(shot.substr(0, colon));
      const double beat = std::atof(shot.c_str() + colon + 1);
      // Scenes with a history (the ribbons) fill it step by step from ten beats before.
      if (beat >= 10.0) draw(layers, beat - 10.0);
      draw(layers, beat);
      // Reads the default framebuffer that draw cleared and drew into. Pack alignment 1 keeps rows
      // tight for any width, and the vertical flip turns GL's bottom-up rows into a PNG's top-down
      // ones.
      std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
      stbi_flip_vertically_on_write(1);
      // The shot "0+1:30" becomes the file p10_0-1_30.png in production 10.
      std::string name = shot;
      std::replace(name.begin(), name.end(), ':', '_');
      std::replace(name.begin(), name.end(), '+', '-');
      const std::string file = folder + "/p" + std::to_string(production) + "_" + name + ".png";
      stbi_write_png(file.c_str(), kWidth, kHeight, 3, pixels.data(), kWidth * 3);
      std::printf("wrote %s\n", file.c_str());
    }
  } else if (mode == "time" && argc >= 7) {
    const auto layers = Layers(argv[3]);
    const double from = std::atof(argv[4]), to = std::atof(argv[5]), step = std::atof(argv[6]);
    std::vector<double> ms;
    // Walks from "from" up to, but not including, "to": beats 16 to 384 every 0.5 give 736 frames.
    // Only the draw is timed.
    for (double beat = from; beat < to; beat += step) {
      const auto t0 = Clock::now();
      draw(layers, beat);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // With an even count the upper of the two middle values is taken as the median.
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
      std::printf("scene %s beats %.1f-%.1f at %dx%d: %zu frames, median %.1f ms, worst %.1f ms\n", argv[3], from, to,
                  kWidth, kHeight, sorted.size(), sorted[sorted.size() / 2], sorted.back());
    }
  }
  // The scenes are destroyed while the window's context and the music, cache and FBO they point to
  // are still alive.
  set.clear();
  return 0;
}
