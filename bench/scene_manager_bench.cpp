// Whole frames of any production as a viewer gets them by default, scene by scene.
//
// The run tree's production is built as the player builds it (the song loaded and
// decoded, so note- and spectrum-driven scenes draw what they draw in the show) at the
// default settings: a window the size of the screen (the widest of its modes, as the
// set-up dialog offers it), the picture letterboxed to the production's aspect, the
// configured composition-buffer samples and the choreography's own post-processing.
// ShowWalk pauses the song and draws the frame of each moment n / 30 s, as a video dump
// steps it, from the start to the end of the song; every frame is timed to its glFinish
// (wall time, the process's CPU time, which counts the rasteriser's threads, and the main
// thread's own CPU time: a frame whose main thread is busy for most of its wall time is
// compiling, uploading or simulating rather than waiting for the rasteriser). Frames are
// grouped by the scenes their layers select; a group's first frame is the first one that
// shows that combination, timed apart from the rest. Frames of more than three times their
// group's median are listed as hitches, with the show time where they happened.
//
// The GL driver keeps the draw code it builds in a cache on disk (mesa_shader_cache in the
// user's cache folder), shared by every program of the user, so a run finds what earlier
// ones built and hides its stalls. The walk measures a first run on a fresh machine: it
// turns that cache off unless --shader-cache is given.
//
// Needs a display (xvfb-run -a -s "-screen 0 1920x1080x24") and a run tree (build/run/<p>).
// Usage: scene_manager_bench [run tree] [--production P] [--size WxH] [--samples N]
//                            [--stride N] [--from S] [--to S] [--png DIR] [--png-every N]
//                            [--compare DIR] [--shader-cache] [--verbose]
//   --production  the production (default: the run tree's folder name)
//   --size WxH    the window's size instead of the screen's (e.g. 480x270)
//   --samples N   the composition buffer's samples instead of the configured ones
//   --stride N    time only every N-th frame of the show (default 1: every frame)
//   --from/--to   the stretch of the song to walk, in seconds
//   --png DIR     writes the letterboxed picture of every N-th shown frame (--png-every,
//                 default 60) as DIR/frame_<n>.png
//   --compare DIR compares those pictures with the ones of an earlier run in DIR and
//                 reports, per picture, the pixels that differ and the largest difference
//   --shader-cache  keeps the driver's cache of draw code (a run after the first on a machine)
// It restarts itself as the player does, so that the heap's large blocks are on huge pages.
// Before the walk it measures the start-up on its own: inflating the pack, loading and
// decoding the song, compiling the post-processing effects, and constructing the manager.
// After it, what the show holds (its GL objects by their own sizes, the decoded song, the
// pack, the spectrum train's snapshots) beside the heap in use and the peak memory.
#include <GL/glew.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "effects/fftrain/fftrain.h"
#include "effects/postproc.h"
#include "platform/audio.h"
#include "platform/heap_prefault.h"
#include "platform/huge_pages.h"
#include "platform/window.h"
#include "scenes.h"
#include "system/show_walk.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/texture/decode_ahead.h"
#include "util/texture/image_loader.h"
#include "util/gl_resources.h"
#include "util/gl_window.h"
#include "util/log.h"
#include "util/music/music.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFps = 30.0;

double Seconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Options {
  fs::path tree;
  int production = -1;
  int stride = 1;
  double from = 0.0, to = -1.0;
  std::string png_dir, compare_dir;
  int png_every = 60;
  int width = 0, height = 0;  // 0: the screen's
  int samples = -1;           // -1: the configured ones
  bool shader_cache = false;
  bool verbose = false;  // information-level log lines (their time stamps show the start-up)
};

Options ParseOptions(const fs::path& repo, std::vector<std::string> args) {
  Options o;
  std::vector<std::string> free;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--production" && has_value) {
      o.production = std::atoi(args[++i].c_str());
    } else if (a == "--size" && has_value) {
      const std::string size = args[++i];
      const size_t x = size.find('x');
      if (x != std::string::npos) {
        o.width = std::max(std::atoi(size.substr(0, x).c_str()), 0);
        o.height = std::max(std::atoi(size.substr(x + 1).c_str()), 0);
      }
    } else if (a == "--samples" && has_value) {
      o.samples = std::max(std::atoi(args[++i].c_str()), 0);
    } else if (a == "--stride" && has_value) {
      o.stride = std::max(std::atoi(args[++i].c_str()), 1);
    } else if (a == "--from" && has_value) {
      o.from = std::max(std::atof(args[++i].c_str()), 0.0);
    } else if (a == "--to" && has_value) {
      o.to = std::atof(args[++i].c_str());
    } else if (a == "--png" && has_value) {
      o.png_dir = fs::absolute(args[++i]).string();
    } else if (a == "--png-every" && has_value) {
      o.png_every = std::max(std::atoi(args[++i].c_str()), 1);
    } else if (a == "--shader-cache") {
      o.shader_cache = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--compare" && has_value) {
      o.compare_dir = fs::absolute(args[++i]).string();
    } else {
      free.push_back(a);
    }
  }
  o.tree = fs::absolute(!free.empty() ? fs::path(free[0]) : repo / "build/run/8");
  if (o.production < 0) o.production = std::atoi(o.tree.filename().c_str());
  return o;
}

// Pixels that differ from the earlier picture and the largest channel difference; -1
// pixels when there is no earlier picture of the same size.
struct PictureDifference {
  long pixels = -1;
  int largest = 0;
};

PictureDifference CompareWith(const std::string& path, const std::vector<uint8_t>& now, int width,
                              int height) {
  PictureDifference d;
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> before(stbi_load(path.c_str(), &w, &h, &channels, 3),
                                                   stbi_image_free);
  if (!before || w != width || h != height) return d;
  d.pixels = 0;
  for (int y = 0; y < h; ++y) {
    const unsigned char* a = before.get() + static_cast<size_t>(y) * w * 3;
    const unsigned char* b = now.data() + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      int largest = 0;
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a[x * 3 + c] - b[x * 3 + c]));
      if (largest > 0) ++d.pixels;
      d.largest = std::max(d.largest, largest);
    }
  }
  return d;
}

// Bytes of one texel or sample from the sizes GL reports for its components.
uint64_t BytesPerTexel(const std::function<GLint(GLenum)>& parameter, bool renderbuffer) {
  const GLenum kBits[] = {renderbuffer ? GLenum(GL_RENDERBUFFER_RED_SIZE) : GLenum(GL_TEXTURE_RED_SIZE),
                          renderbuffer ? GLenum(GL_RENDERBUFFER_GREEN_SIZE) : GLenum(GL_TEXTURE_GREEN_SIZE),
                          renderbuffer ? GLenum(GL_RENDERBUFFER_BLUE_SIZE) : GLenum(GL_TEXTURE_BLUE_SIZE),
                          renderbuffer ? GLenum(GL_RENDERBUFFER_ALPHA_SIZE) : GLenum(GL_TEXTURE_ALPHA_SIZE),
                          renderbuffer ? GLenum(GL_RENDERBUFFER_DEPTH_SIZE) : GLenum(GL_TEXTURE_DEPTH_SIZE),
                          renderbuffer ? GLenum(GL_RENDERBUFFER_STENCIL_SIZE) : GLenum(GL_TEXTURE_STENCIL_SIZE)};
  uint64_t bits = 0;
  for (GLenum b : kBits) bits += static_cast<uint64_t>(std::max(parameter(b), 0));
  return (bits + 7) / 8;
}

// The target a texture was first bound to (this driver does not answer GL_TEXTURE_TARGET):
// binding it to any other is refused.
GLenum TargetOf(GLuint id) {
  static const GLenum kTargets[] = {GL_TEXTURE_2D,       GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_MULTISAMPLE,
                                    GL_TEXTURE_3D,       GL_TEXTURE_2D_ARRAY, GL_TEXTURE_1D,
                                    GL_TEXTURE_RECTANGLE, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY};
  while (glGetError() != GL_NO_ERROR) {
  }
  glActiveTexture(GL_TEXTURE0);
  for (GLenum target : kTargets) {
    glBindTexture(target, id);
    const bool bound = glGetError() == GL_NO_ERROR;
    glBindTexture(target, 0);
    if (bound) return target;
  }
  return 0;
}

// What the GL objects alive now hold, by their own sizes (every level, face, layer and
// sample), in bytes: textures, renderbuffers, buffers. Names are looked for up to the
// first long run of unused ones.
struct GLMemory {
  uint64_t textures = 0, renderbuffers = 0, buffers = 0;
};

GLMemory CountGLMemory() {
  GLMemory m;
  for (GLuint id = 1, misses = 0; misses < 4096; ++id) {
    bool used = false;
    if (glIsTexture(id)) {
      used = true;
      const GLenum target = TargetOf(id);
      const uint64_t faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
      const GLint levels = target == GL_TEXTURE_2D_MULTISAMPLE ? 1 : 15;
      for (GLint level = 0; level < levels; ++level) {
        auto p = [&](GLenum name) {
          GLint v = 0;
          glGetTextureLevelParameteriv(id, level, name, &v);
          return v;
        };
        const uint64_t w = static_cast<uint64_t>(std::max(p(GL_TEXTURE_WIDTH), 0));
        if (w == 0) break;
        const uint64_t h = static_cast<uint64_t>(std::max(p(GL_TEXTURE_HEIGHT), 1));
        const uint64_t d = static_cast<uint64_t>(std::max(p(GL_TEXTURE_DEPTH), 1));
        const uint64_t samples = static_cast<uint64_t>(std::max(p(GL_TEXTURE_SAMPLES), 1));
        m.textures += w * h * d * samples * faces * BytesPerTexel(p, false);
      }
    }
    if (glIsRenderbuffer(id)) {
      used = true;
      auto p = [&](GLenum name) {
        GLint v = 0;
        glGetNamedRenderbufferParameteriv(id, name, &v);
        return v;
      };
      const uint64_t samples = static_cast<uint64_t>(std::max(p(GL_RENDERBUFFER_SAMPLES), 1));
      m.renderbuffers += static_cast<uint64_t>(std::max(p(GL_RENDERBUFFER_WIDTH), 0)) *
                         static_cast<uint64_t>(std::max(p(GL_RENDERBUFFER_HEIGHT), 0)) * samples *
                         BytesPerTexel(p, true);
    }
    if (glIsBuffer(id)) {
      used = true;
      GLint64 size = 0;
      glGetNamedBufferParameteri64v(id, GL_BUFFER_SIZE, &size);
      m.buffers += static_cast<uint64_t>(std::max<GLint64>(size, 0));
    }
    misses = used ? 0 : misses + 1;
  }
  // Some queries do not apply to every kind of texture; their errors are not the show's.
  while (glGetError() != GL_NO_ERROR) {
  }
  return m;
}

// One timed frame: wall, process CPU and main-thread CPU time, milliseconds.
struct FrameTime {
  double ms = 0.0, cpu_ms = 0.0, main_ms = 0.0;
  double seconds = 0.0;  // of the show
};

// The frames of one combination of layers.
struct Group {
  std::string label;
  FrameTime first;
  std::vector<FrameTime> rest;  // the frames after the first
};

std::string GroupLabel(const std::array<int32_t, 4>& layers, const std::vector<std::string>& classes) {
  std::string label;
  for (int32_t index : layers) {
    if (index < 0) continue;
    if (!label.empty()) label += " + ";
    label += std::to_string(index) + ":" + classes[static_cast<size_t>(index)];
  }
  return label.empty() ? "(nothing)" : label;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double MedianOf(const std::vector<FrameTime>& frames, double FrameTime::*field) {
  std::vector<double> v;
  v.reserve(frames.size());
  for (const FrameTime& f : frames) v.push_back(f.*field);
  return Percentile(std::move(v), 0.5);
}

// A frame of more than this many times its group's median is a hitch.
constexpr double kHitchFactor = 3.0;

void PrintTable(const std::vector<Group>& groups) {
  std::printf("\n%-48s %6s %7s %7s %7s %8s %8s %8s %6s  %s\n", "scenes (layer 1st + 2nd ...)", "frames",
              "first", "median", "worst", "worst at", "cpu med", "main med", "main%", "budget");
  for (const Group& g : groups) {
    const double median = MedianOf(g.rest, &FrameTime::ms);
    FrameTime worst;
    double wall = 0.0, main = 0.0;
    for (const FrameTime& f : g.rest) {
      if (f.ms > worst.ms) worst = f;
      wall += f.ms;
      main += f.main_ms;
    }
    const bool ok = g.first.ms <= 100.0 && median <= 33.0 && worst.ms <= 50.0;
    std::printf("%-48s %6zu %7.1f %7.1f %7.1f %7.2fs %8.1f %8.1f %5.0f%%  %s\n", g.label.c_str(),
                g.rest.size() + 1, g.first.ms, median, worst.ms, worst.seconds,
                MedianOf(g.rest, &FrameTime::cpu_ms), MedianOf(g.rest, &FrameTime::main_ms),
                wall > 0.0 ? 100.0 * main / wall : 0.0, ok ? "ok" : "MISSED");
  }
  std::printf("(milliseconds per whole frame; first = the frame that first shows the combination, "
              "median and worst over the others, worst at = its show time; cpu = the process's CPU "
              "time, main = the main thread's, main%% = main-thread CPU / wall over the others)\n");
  bool any = false;
  for (const Group& g : groups) {
    const double median = MedianOf(g.rest, &FrameTime::ms);
    const double cpu_median = MedianOf(g.rest, &FrameTime::cpu_ms);
    for (const FrameTime& f : g.rest) {
      if (f.ms <= kHitchFactor * median) continue;
      if (!any)
        std::printf("\nframes of more than %.0f x their group's median (cpu x = the frame's process CPU "
                    "time over the group's median of it: a hitch of the machine's load has little):\n",
                    kHitchFactor);
      any = true;
      std::printf("  %8.2f s  %7.1f ms (median %.1f; main thread %.1f ms, process %.1f ms CPU, cpu x %.1f)  %s\n",
                  f.seconds, f.ms, median, f.main_ms, f.cpu_ms, f.cpu_ms / std::max(cpu_median, 0.1),
                  g.label.c_str());
    }
  }
  if (!any) std::printf("\nno frame of more than %.0f x its group's median\n", kHitchFactor);
}

// The screen's size as the set-up dialog offers it: the widest of its modes, of those the
// tallest. 0 x 0 when the display reports none.
void ScreenSize(int& width, int& height) {
  width = height = 0;
  for (const platform::DisplayMode& mode : platform::EnumerateDisplayModes()) {
    const int w = static_cast<int>(mode.width), h = static_cast<int>(mode.height);
    if (w > width || (w == width && h > height)) {
      width = w;
      height = h;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // As the player starts: the driver's large buffers on huge pages.
  platform::RestartWithHugePages(argv);
  const fs::path repo = fs::path(__FILE__).parent_path().parent_path();
  const Options options = ParseOptions(repo, std::vector<std::string>(argv + 1, argv + argc));
  if (!fs::exists(options.tree / "data.zdr")) {
    std::fprintf(stderr, "%s has no data.zdr: build its run tree first\n", options.tree.c_str());
    return 1;
  }
  fs::current_path(options.tree);
  if (options.verbose) SetLogVerboseEnabled(true);
  int window_width = options.width, window_height = options.height;
  if (window_width <= 0 || window_height <= 0) ScreenSize(window_width, window_height);
  if (window_width <= 0 || window_height <= 0) {
    std::fprintf(stderr, "the display reports no mode: give the window's size with --size WxH\n");
    return 1;
  }
  // As the player does, from here to the end of the loading.
  platform::HeapPrefault prefault;
  prefault.Start(platform::LoadingHeapBytes(window_width, window_height, fs::file_size("data.zdr")));
  // Read by the driver when the context is made.
  if (!options.shader_cache) setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  std::string error;
  if (!OpenGLWindow("scene manager bench", window_width, window_height, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  std::printf("renderer: %s; driver's shader cache %s; C library tunables \"%s\"; load %s\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), options.shader_cache ? "on" : "off",
              tunables ? tunables : "", LoadAverage().c_str());

  // Start-up, each part alone (the manager's construction does all of them again).
  CreateSystemConfig(options.production, DataFileModeRead);
  SetDataFileMode(DataFileModeRead);
  SystemConfig& config = Config();
  config.width = window_width;
  config.height = window_height;
  if (options.samples >= 0) config.aaSamples = options.samples;
  config.hdc = platform::MainWindow();
  // The loading screen draws over the whole window, as the player's does.
  SetLoadingScreenWindow(config.width, config.height,
                         static_cast<float>(config.aspectW) / static_cast<float>(config.aspectH));
  RedrawLoadingScreenAfterEachLoad();
  std::printf("production %d \"%s\"\n", options.production, config.title.c_str());
  std::printf("inflate data.zdr            %7.3f s\n", Seconds([] { ReadDataFile("data.zdr"); }));
  {
    std::unique_ptr<Music> music;
    std::printf("load and decode the song    %7.3f s\n",
                Seconds([&] { music = std::make_unique<Music>(); }));
  }
  std::printf("compile the 11 effects      %7.3f s\n",
              Seconds([] { auto effects = Effects::CreatePostProcEffects(); }));
  std::unique_ptr<ShowWalk> walk;
  const double cpu_before = ProcessCpuSeconds();
  std::printf("construct the manager       %7.3f s",
              Seconds([&] {
                PictureDecodeAhead pictures;
                pictures.Start(DataFileEntries(), LargestPictureSide());
                walk = std::make_unique<ShowWalk>();
                pictures.Stop();
              }));
  std::printf(" (%.3f s CPU)\n", ProcessCpuSeconds() - cpu_before);
  Scenes& scenes = walk->scenes();
  const Letterbox& box = scenes.letterbox();
  std::printf("picture %dx%d in %dx%d, %d samples\n", box.render_width, box.render_height,
              window_width, window_height, config.aaSamples);

  Music& music = scenes.music();
  const double length = walk->length_seconds();
  if (length <= 0.0) {
    std::fprintf(stderr, "the production has no song to walk\n");
    return 1;
  }
  const double to = options.to > 0.0 ? std::min(options.to, length) : length;
  std::printf("walking %.1f s to %.1f s of %.1f s, every %d. frame\n", options.from, to, length,
              options.stride);
  if (!options.png_dir.empty()) fs::create_directories(options.png_dir);

  const std::vector<std::string> classes = SceneSetClasses(options.production, config.title);
  std::vector<Group> groups;
  std::map<std::string, size_t> group_of;
  static const char* const kLayerTracks[4] = {"ActiveScene1st", "ActiveScene2nd", "ActiveScene3rd",
                                              "ActiveScene4th"};
  long compared = 0, differing = 0;
  int largest_difference = 0;
  const int64_t first_frame = static_cast<int64_t>(std::ceil(options.from * kFps));
  for (int64_t n = first_frame; static_cast<double>(n) / kFps < to; n += options.stride) {
    FrameTime frame;
    frame.seconds = static_cast<double>(static_cast<float>(n) / static_cast<float>(kFps));
    const double cpu_start = ProcessCpuSeconds(), main_start = ThreadCpuSeconds();
    frame.ms = 1000.0 * Seconds([&] {
      walk->DrawAt(frame.seconds);
      glFinish();
    });
    // As the player does once its first frame is shown.
    prefault.Finish();
    frame.cpu_ms = 1000.0 * (ProcessCpuSeconds() - cpu_start);
    frame.main_ms = 1000.0 * (ThreadCpuSeconds() - main_start);

    // The song stays where the frame was drawn.
    std::array<int32_t, 4> layers{};
    for (size_t i = 0; i < 4; ++i)
      layers[i] = LayerSceneIndex(music.get_sync_value(kLayerTracks[i]), scenes.scenes().size());
    const std::string label = GroupLabel(layers, classes);
    auto found = group_of.find(label);
    if (found == group_of.end()) {
      Group g;
      g.label = label;
      g.first = frame;
      group_of[label] = groups.size();
      groups.push_back(std::move(g));
      std::printf("  %7.2f s  first frame of %-44s %7.1f ms (main thread %.1f ms CPU)\n", frame.seconds,
                  label.c_str(), frame.ms, frame.main_ms);
      std::fflush(stdout);
    } else {
      groups[found->second].rest.push_back(frame);
    }

    if ((!options.png_dir.empty() || !options.compare_dir.empty()) && n % options.png_every == 0) {
      const std::vector<uint8_t> picture = walk->Picture();
      char name[64];
      std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(n));
      if (!options.png_dir.empty())
        stbi_write_png((options.png_dir + name).c_str(), box.render_width, box.render_height, 3,
                       picture.data(), box.render_width * 3);
      if (!options.compare_dir.empty()) {
        const PictureDifference d =
            CompareWith(options.compare_dir + name, picture, box.render_width, box.render_height);
        if (d.pixels < 0) {
          std::printf("  %s: no earlier picture\n", name + 1);
        } else {
          ++compared;
          if (d.pixels > 0) {
            ++differing;
            std::printf("  %s: %ld pixels differ, by up to %d\n", name + 1, d.pixels, d.largest);
          }
          largest_difference = std::max(largest_difference, d.largest);
        }
      }
    }
  }
  PrintTable(groups);
  if (!options.compare_dir.empty())
    std::printf("pictures compared: %ld, differing: %ld, largest channel difference %d\n",
                compared, differing, largest_difference);
  // What the show holds at its end (every scene has drawn by then), against the peak.
  constexpr double kMB = 1024.0 * 1024.0;
  const GLMemory gl = CountGLMemory();
  const double song = static_cast<double>(music.samples_float.size() * sizeof(float) +
                                          music.sample_count * sizeof(int16_t) +
                                          music.samples_int16.size() * sizeof(int16_t));
  double pack = 0.0;
  for (const DataFileEntry& entry : DataFileEntries()) pack += static_cast<double>(entry.bytes.size());
  double spectra = 0.0;
  for (const auto& snapshot : Effects::FFTrainSharedState().snapshots)
    spectra += static_cast<double>(snapshot.size() * sizeof(float));
  const double held = static_cast<double>(gl.textures + gl.renderbuffers + gl.buffers) + song + pack + spectra;
  std::printf("held: GL textures %.0f MB, renderbuffers %.0f MB, buffers %.0f MB; decoded song %.0f MB; "
              "pack %.0f MB; spectrum train snapshots %.0f MB; sum %.0f MB\n",
              static_cast<double>(gl.textures) / kMB, static_cast<double>(gl.renderbuffers) / kMB,
              static_cast<double>(gl.buffers) / kMB, song / kMB, pack / kMB, spectra / kMB, held / kMB);
  const struct mallinfo2 heap = mallinfo2();
  std::printf("heap in use %.0f MB (%.0f MB of it in blocks of their own)\n",
              static_cast<double>(heap.uordblks + heap.hblkhd) / kMB, static_cast<double>(heap.hblkhd) / kMB);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory %.0f MB; load %s\n", static_cast<double>(usage.ru_maxrss) / 1024.0,
              LoadAverage().c_str());
  walk.reset();
  ReleaseSharedGLResources();
  return 0;
}
