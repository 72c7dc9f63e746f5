// The scene manager's costs on this machine: the floor of production 8's start-up
// (inflating its pack, decoding its song, compiling the post-processing shaders, each
// measured alone) and the frame time of the pipeline at 1920 x 822 with no effect and
// with each post-processing effect alone. Scenes are whatever the production has (stand-
// ins draw nothing). Needs a display (xvfb-run -s "-screen 0 1920x1080x24") and the run
// tree build/run/8. Usage: scene_manager_bench [run tree]
// With --beats B1,B2,... the clock stands still at each beat in turn and whole frames of
// the production's own choreography are measured there (--frames N, default 10); --png DIR
// writes the window's picture of each beat. --production P measures another production
// (its run tree build/run/P by default). --with-music keeps the production's soundtrack
// and note data (scenes that follow the notes need them); the song's position is set back
// to the beat before every frame.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "effects/postproc.h"
#include "platform/window.h"
#include "scenes.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/gl_window.h"
#include "util/music/music.h"

namespace fs = std::filesystem;

namespace {

double Seconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SetTrack(Music& music, const std::string& name, float value) {
  for (SyncTrackEntry& entry : music.sync_tracks)
    if (entry.name == name && entry.track) entry.track->keys = {SyncKey{0, value, SyncHold}};
}

// With the song playing, every frame is drawn at this position (seconds; none below 0).
double g_pinned_seconds = -1.0;

// One whole frame, finished, in milliseconds.
double FrameMs(Scenes& scenes) {
  if (g_pinned_seconds >= 0.0) scenes.music().set_seconds(g_pinned_seconds);
  return 1000.0 * Seconds([&] {
    scenes.Frame();
    glFinish();
  });
}

// `frames` frame times, sorted.
std::vector<double> SortedFrameMs(Scenes& scenes, int frames) {
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) ms.push_back(FrameMs(scenes));
  std::sort(ms.begin(), ms.end());
  return ms;
}

// Median and best frame time of `frames` frames after a few to warm up, in milliseconds.
void MeasureFrames(const char* label, Scenes& scenes, int frames) {
  for (int i = 0; i < 3; ++i) scenes.Frame();
  glFinish();
  const std::vector<double> ms = SortedFrameMs(scenes, frames);
  std::printf("%-28s median %7.2f ms, best %7.2f ms (%d frames)\n", label, ms[ms.size() / 2],
              ms.front(), frames);
}

uint32_t g_ms = 0;

// Median of `frames` frames after the first one, which is timed on its own into `first`
// (the frame where a scene shows for the first time pays for what it was not ready for).
double MedianFrameMs(Scenes& scenes, int frames, double& first) {
  first = FrameMs(scenes);
  const std::vector<double> ms = SortedFrameMs(scenes, frames);
  return ms[ms.size() / 2];
}

void SaveWindow(const std::string& path, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The swap leaves the software rasteriser's back buffer as it was drawn.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  stbi_flip_vertically_on_write(1);
  stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path repo = fs::path(__FILE__).parent_path().parent_path();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<double> beats;
  int beat_frames = 10;
  int production = 8;
  bool with_music = false;
  std::string png_dir;
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "--with-music") {
      with_music = true;
      args.erase(args.begin() + static_cast<long>(i));
      continue;
    }
    if (i + 1 >= args.size()) break;
    if (args[i] == "--beats") {
      for (size_t at = 0; at < args[i + 1].size();) {
        beats.push_back(std::atof(args[i + 1].c_str() + at));
        at = args[i + 1].find(',', at);
        if (at == std::string::npos) break;
        ++at;
      }
    } else if (args[i] == "--frames") {
      beat_frames = std::max(std::atoi(args[i + 1].c_str()), 1);
    } else if (args[i] == "--production") {
      production = std::atoi(args[i + 1].c_str());
    } else if (args[i] == "--png") {
      png_dir = fs::absolute(args[i + 1]).string();
    } else {
      ++i;
      continue;
    }
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
  }
  const fs::path tree =
      fs::absolute(!args.empty() ? fs::path(args[0]) : repo / "build/run" / std::to_string(production));
  if (!fs::exists(tree / "data.zdr")) {
    std::fprintf(stderr, "%s has no data.zdr: build oxtrelle-run-%d first\n", tree.c_str(), production);
    return 1;
  }
  fs::current_path(tree);
  setenv("OXTRELLE_UNATTENDED", "1", 1);  // a fatal message ends the run instead of waiting
  std::string error;
  if (!OpenGLWindow("scene manager bench", 1920, 1080, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  // Start-up floor, each part alone.
  CreateSystemConfig(production, DataFileModeRead);
  SetDataFileMode(DataFileModeRead);
  if (!beats.empty()) Music::SetTickSource([] { return g_ms; });
  std::printf("inflate data.zdr            %7.3f s\n", Seconds([] { ReadDataFile("data.zdr"); }));
  std::unique_ptr<Music> music;
  std::printf("load and decode the song    %7.3f s\n", Seconds([&] { music = std::make_unique<Music>(); }));
  music.reset();
  std::printf("compile the 11 effects      %7.3f s\n",
              Seconds([] { auto effects = Effects::CreatePostProcEffects(); }));

  // Frame times: the whole manager on the silent clock, 1920 x 1080 window -> 1920 x 822.
  SystemConfig& config = Config();
  if (!with_music) config.musicFile.clear();
  config.width = 1920;
  config.height = 1080;
  config.hdc = platform::MainWindow();
  std::unique_ptr<Scenes> scenes;
  std::printf("construct the manager       %7.3f s\n", Seconds([&] { scenes = std::make_unique<Scenes>(); }));
  std::printf("render size %dx%d\n", scenes->letterbox().render_width, scenes->letterbox().render_height);
  if (with_music) scenes->music().start();  // stopped music would end the show
  if (!beats.empty()) {
    if (!png_dir.empty()) fs::create_directories(png_dir);
    for (double beat : beats) {
      g_ms = static_cast<uint32_t>(beat * 60000.0 / config.bpm);
      if (with_music) g_pinned_seconds = beat * 60.0 / config.bpm;
      double first = 0.0;
      const double median = MedianFrameMs(*scenes, beat_frames, first);
      std::printf("beat %7.2f  first frame %7.2f ms, then median %7.2f ms (%d frames)\n", beat,
                  first, median, beat_frames);
      std::fflush(stdout);
      if (!png_dir.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame_beat%06.2f.png", beat);
        SaveWindow(png_dir + name, config.width, config.height);
      }
    }
    scenes.reset();
    ReleaseSharedGLResources();
    return 0;
  }
  MeasureFrames("no effect", *scenes, 30);
  for (const char* name : Effects::PostProcNames()) {
    const std::string track = std::string("pp") + name;
    SetTrack(scenes->music(), track, 0.0f);
    MeasureFrames(name, *scenes, 15);
    SetTrack(scenes->music(), track, -1.0f);
  }
  scenes.reset();
  ReleaseSharedGLResources();
  return 0;
}
