// Cost of a caption-heavy frame (100 lines of text with each font type) and the memory
// that the shared shadow cube map takes. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/text_bench
#include <GL/glew.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/light/light.h"
#include "util/text/text.h"
#include "util/gl_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads VmRSS, the resident set in KiB, from procfs: a line like "VmRSS:   51234 kB" gives 51234,
// because strtol skips the spaces after the 6-character prefix and stops at " kB". It returns -1
// if no such line is found, and then the deltas printed later mean nothing.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind with position 0 only matches at the start, so this is a prefix test.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Milliseconds per frame of 100 printed lines; `varied` gives every line its own text,
// so no line can come from a cache of rendered strings.
double FrameMs(Text& text, bool varied, int frames) {
  // One frame is a clear, the text GL state, and 100 Print calls; glFinish waits for the GPU, so
  // the timing includes drawing and not just command submission.
  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    text.SetGlState();
    for (int line = 0; line < 100; ++line) {
      // Lines step down by 0.01, so y runs from 0.00 to 0.99.
      const float y = 0.01f * static_cast<float>(line);
      if (varied) {
        text.Print(0.02f, y, 1.0f, "Line %d: the quick brown fox jumps over the lazy dog", line);
      } else {
        text.Print(0.02f, y, 1.0f, "%s", "The quick brown fox jumps over the lazy dog");
      }
    }
    glFinish();
  };
  // Three untimed frames first, so shader setup and cache filling stay out of the average.
  for (int i = 0; i < 3; ++i) frame();  // shaders, glyph caches
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) frame();
  // Mean per frame: the total milliseconds divided by frames, so 30 frames in 60 ms gives 2.00.
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

}  // namespace

int main() {
  std::string error;
  if (!OpenGLWindow("oxtrelle text bench", 1280, 720, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("GL: %s / %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));

  // The folder name carries the process id, so runs at the same time do not share a folder.
  const auto folder = std::filesystem::temp_directory_path() / ("oxtrelle_text_bench_" +
                                                               std::to_string(getpid()));
  std::filesystem::create_directories(folder / "data/fonts");
  // The throwing copy_file overload ends the program with an uncaught exception if this font is
  // not installed.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             folder / "data/fonts/bench.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  // The relative font path resolves in the scratch folder, read as a loose file.
  std::filesystem::current_path(folder);
  SetDataFileMode(DataFileModeLoose);

  {
    // The block scope destroys each Text before the memory readings that follow.
    for (int type : {TextFontBuffer, TextFontOutline}) {
      Text text("data/fonts/bench.ttf", type, 18);
      text.Reshape(1280, 720);
      const char* name = type == TextFontBuffer ? "buffer " : "outline";
      const double same = FrameMs(text, false, 30);
      const double varied = FrameMs(text, true, 30);
      std::printf("100 lines per frame, %s font, 1280x720: %.2f ms/frame (same line), "
                  "%.2f ms/frame (every line different)\n",
                  name, same, varied);
    }
  }

  const long before = ResidentKiB();
  Light light;  // default shadow size 4096
  light.CreateShadowTextures();
  glFinish();
  const long created = ResidentKiB();
  // A driver may not allocate storage until it is first written, so RSS is read after creation and
  // again after this clear.
  light.BeginShadowPass();  // clears all six faces, so the storage is touched
  light.EndShadowPass();
  glFinish();
  const long cleared = ResidentKiB();
  // 6 faces × 4096 × 4096 × 4 bytes = 402,653,184 bytes, printed as 384 MiB.
  const double computed_mib = 6.0 * light.shadowSize * light.shadowSize * 4.0 / (1024.0 * 1024.0);
  std::printf("shadow cube map %d x %d x 6, 24-bit depth in 32-bit texels: %.0f MiB computed\n",
              light.shadowSize, light.shadowSize, computed_mib);
  std::printf("RSS before %ld KiB, after creation %ld KiB (+%.1f MiB), after the first clear "
              "%ld KiB (+%.1f MiB)\n",
              before, created, (created - before) / 1024.0, cleared, (cleared - before) / 1024.0);
  ReleaseSharedGLResources();
  glFinish();
  std::printf("RSS after release %ld KiB\n", ResidentKiB());

  // Leave the folder before remove_all deletes it.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
