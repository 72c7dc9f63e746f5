// Frame time of every scene of productions 3, 4 and 5 at the two render sizes, drawn at
// moments of the production's own choreography, with a PNG of each scene's last frame.
// Run from a production's run tree (loose files) under Xvfb:
//   cd build/run/4 && xvfb-run -a -s "-screen 0 1920x1080x24" ../../bench/mv_scenes_bench 4 [png folder]
#include <GL/glew.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scenes.h"
#include "scenes/scene.h"
#include "scenes/scene_classes.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/fbo/fbo.h"
#include "util/gl_state.h"
#include "util/gl_window.h"
#include "util/music/music.h"

namespace {

using Clock = std::chrono::steady_clock;

// One scene to time: its printed label, its factory and the beat at which it is drawn.
struct Entry {
  const char* label;
  std::unique_ptr<Scene> (*create)();
  double beat;  // a moment the choreography selects the scene
};

// The scenes and beats per production; any other number yields an empty list, so nothing is drawn
// and only the load time is printed.
std::vector<Entry> SceneSet(int production) {
  switch (production) {
    case 3:
      return {{"PzGlowShapes", CreatePzGlowShapes, 120}, {"PzBoxes", CreatePzBoxes, 240},
              {"NerithText", CreateNerithText, 16}};
    case 4:
      return {{"PzGlowShapes", CreatePzGlowShapes, 270}, {"PzBoxes", CreatePzBoxes, 100},
              {"NerithText", CreateNerithText, 16},       {"HypnoTunnel", CreateHypnoTunnel, 300},
              {"PzBalls", CreatePzBalls, 140.8}};
    case 5:
      return {{"Murrow22", CreateMurrow22, 600},         {"PzGlowShapes", CreatePzGlowShapes, 1100},
              {"PzBoxes", CreatePzBoxes, 300},           {"Oscilloscope", CreateOscilloscope, 400},
              {"Modulators", CreateModulators, 800}};
    default:
      return {};
  }
}

// Reads the currently bound framebuffer; pack alignment 1 keeps rows of width * 3 bytes with no
// padding, and the flip turns GL's bottom-up rows into the top-down order PNG stores.
void WritePng(const std::string& path, int width, int height) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  stbi_flip_vertically_on_write(1);
  stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi of a non-numeric argument gives 0, which falls into the empty scene set.
  const int production = argc > 1 ? std::atoi(argv[1]) : 4;
  const std::string png_folder = argc > 2 ? argv[2] : "";
  std::string error;
  if (!OpenGLWindow("mv_scenes_bench", 1920, 1080, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // With a third argument "pack" the files come from data.zdr alone, as in a show.
  const bool from_pack = argc > 3 && std::string(argv[3]) == "pack";
  // The pack has to be read before the config and scenes are created, since they load their files
  // through the data service.
  SetDataFileMode(from_pack ? DataFileModeRead : DataFileModeLoose);
  if (from_pack) ReadDataFile("data.zdr");
  CreateSystemConfig(production, from_pack ? DataFileModeRead : DataFileModeLoose);

  const auto load_start = Clock::now();
  Music music;
  // The tracks the scene manager opens before any scene, with its defaults.
  OpenTrackTable(music, "", CommonTracks());
  KeyboardState keys{};
  FrameInfo frame{};
  FBO common(1920, 822, 1, 0);  // the scene manager's common framebuffer
  std::vector<Entry> set = SceneSet(production);
  std::vector<std::unique_ptr<Scene>> scenes;
  for (const Entry& e : set) {
    auto scene = e.create();
    scene->_music = &music;
    scene->_keyboard = &keys;
    scene->_frame_info = &frame;
    scene->_fbo = &common;
    // 21:9 matches both render sizes: 1920 / 822 and 1280 / 548 are both close to 2.333.
    scene->_aspect = 21.0f / 9.0f;
    // Each scene's Init starts from a reset GL state, so state left behind by the previous scene
    // cannot change how the next one sets up.
    ResetGLState();
    scene->Init();
    scene->Reshape(1280, 548);
    scenes.push_back(std::move(scene));
  }
  std::printf("production %d: scenes loaded in %.0f ms (music included)\n", production,
              std::chrono::duration<double, std::milli>(Clock::now() - load_start).count());

  const int sizes[2][2] = {{1280, 548}, {1920, 822}};
  constexpr int kFrames = 20;
  for (size_t i = 0; i < set.size(); ++i) {
    for (const auto& size : sizes) {
      // Beats to seconds at the song's tempo: e.g. at 120 bpm, beat 240 is 240 * 60 / 120 = 120 s.
      const double seconds = set[i].beat * 60.0 / music.tempo;
      auto draw = [&](int f) {
        // Each frame moves the song 1/30 s on, so 20 frames cover two thirds of a second of
        // choreography.
        music.set_seconds(seconds + f / 30.0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, size[0], size[1]);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ResetGLState();
        // With BENCH_MS set, the scene draws into an offscreen FBO that is blitted to the window;
        // the FBO is static and shared by every scene and size, and is rebuilt only when the width
        // changes.
        if (std::getenv("BENCH_MS")) {
          static std::unique_ptr<FBO> ms;
          if (!ms || ms->width != size[0]) ms = std::make_unique<FBO>(size[0], size[1], 5, 4);
          ms->bind(true);
          scenes[i]->Reshape(size[0], size[1]);
          scenes[i]->Draw();
          ms->unbind();
          glBindFramebuffer(GL_READ_FRAMEBUFFER, ms->framebuffer);
          glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
          glBlitFramebuffer(0, 0, size[0], size[1], 0, 0, size[0], size[1], GL_COLOR_BUFFER_BIT, GL_NEAREST);
          glBindFramebuffer(GL_FRAMEBUFFER, 0);
        } else {
          // Reshape runs on every frame because the same scene alternates between the two sizes.
          scenes[i]->Reshape(size[0], size[1]);
          scenes[i]->Draw();
        }
        // glFinish keeps queued GPU work inside the frame that issued it, so the CPU timer
        // measures the whole frame.
        glFinish();
      };
      // Three untimed warm-up frames, then the timed frames replay the song from the same starting
      // moment.
      for (int f = 0; f < 3; ++f) draw(f);
      const auto start = Clock::now();
      for (int f = 0; f < kFrames; ++f) draw(f);
      // The mean over the 20 frames, not a median.
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
      std::printf("%-14s %4dx%-4d %7.2f ms/frame (beat %.0f)\n", set[i].label, size[0], size[1], ms,
                  set[i].beat);
      // The picture is the last timed frame, still in the window; files are named
      // production_label_width.png.
      if (!png_folder.empty()) {
        std::filesystem::create_directories(png_folder);
        WritePng(png_folder + "/" + std::to_string(production) + "_" + set[i].label + "_" +
                     std::to_string(size[0]) + ".png",
                 size[0], size[1]);
      }
    }
  }
  // The scenes are destroyed here, while the GL context is still open.
  scenes.clear();
  return 0;
}
