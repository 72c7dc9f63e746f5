// Time to render one full ASCII frame (80 x 50 cells into the shared 640 x 600 picture,
// including the frame-texture upload and the mipmap rebuild) and to show it in a window
// rectangle; also the CPU cost of one fire step and one rotozoom walk. Needs a display:
// run it under xvfb-run.
#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "util/ascii/asciiengine.h"
#include "util/ascii/asciifire.h"
#include "util/ascii/rotozoom.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/random.h"
#include "util/gl_window.h"

namespace fs = std::filesystem;

namespace {

// Median and best of `runs` timings of `body` repeated `repeat` times, in milliseconds.
void Measure(const char* label, int runs, int repeat, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count() /
                 repeat);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %8.3f ms, best %8.3f ms (%d runs of %d)\n", label, ms[ms.size() / 2],
              ms.front(), runs, repeat);
}

}  // namespace

int main() {
  std::string error;
  if (!OpenGLWindow("ascii bench", 640, 480, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  // The engine's shaders and a rotozoom tile in a scratch folder read as loose files.
  const fs::path repo = fs::path(__FILE__).parent_path().parent_path();
  const fs::path work =
      fs::temp_directory_path() / ("oxtrelle_ascii_bench_" + std::to_string(getpid()));
  fs::create_directories(work / "data/util/ascii");
  for (const char* shader : {"asciiengine.vert", "asciiengine.frag"}) {
    fs::copy_file(repo / "data/util/ascii" / shader, work / "data/util/ascii" / shader);
  }
  fs::current_path(work);
  fs::create_directories(fs::path(RotoZoom::kTileFile).parent_path());
  {
    std::ofstream tile(RotoZoom::kTileFile, std::ios::binary);
    for (int i = 0; i < 65536; ++i) tile.put(static_cast<char>((i ^ (i >> 8)) & 15));
  }
  SetDataFileMode(DataFileModeLoose);

  {
    AsciiEngine engine;
    SeedRandom(7);
    for (int r = 0; r < AsciiEngine::kRows; ++r) {
      for (int c = 0; c < AsciiEngine::kColumns; ++c) {
        engine._screen[AsciiEngine::kCharacter][r][c] = static_cast<uint8_t>(Random() & 255);
        engine._screen[AsciiEngine::kForeground][r][c] = static_cast<uint8_t>(Random() & 15);
        engine._screen[AsciiEngine::kBackground][r][c] = static_cast<uint8_t>(Random() & 15);
      }
    }
    engine.Render(false);  // warm-up: shader compilation and first allocations
    glFinish();
    Measure("Render(false), 640x600, glFinish each", 9, 20, [&] {
      engine.Render(false);
      glFinish();
    });
    engine._viewport[0] = 0;
    engine._viewport[1] = 0;
    engine._viewport[2] = 640;
    engine._viewport[3] = 480;
    Measure("Render(true) into a 640x480 window", 9, 20, [&] {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      engine.Render(true);
      glFinish();
    });

    AsciiFire fire(&engine);
    for (int i = 0; i < 200; ++i) fire.Step();  // a burning fire, not an empty one
    Measure("AsciiFire step + paint (CPU)", 9, 50, [&] {
      fire.Step();
      fire.Paint();
    });
    RotoZoom roto(&engine);
    Measure("RotoZoom::Render (CPU)", 9, 200, [&] { roto.Render(5000, -2000, 4000); });
  }

  ReleaseSharedGLResources();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
