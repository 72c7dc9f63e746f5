// Whole frames of any production as a viewer gets them by default, scene by scene.
//
// The run tree's production is built as the player builds it (the song loaded and
// decoded, so note- and spectrum-driven scenes draw what they draw in the show) at the
// default settings: a 1920 x 1080 window, the picture letterboxed to the production's
// aspect, the configured composition-buffer samples and the choreography's own
// post-processing. The song is paused and the clock is then set frame by frame to
// n / 30 s, as a video dump steps it, from the start to the end of the song; every frame
// is timed to its glFinish (wall and process CPU time, which counts the rasteriser's
// threads). The text-mode effects' own millisecond clock follows the walk as well, so that
// two runs draw the same pictures. Frames are grouped by the scenes their layers select;
// a group's first frame is the first one that shows that combination, timed apart from
// the rest.
//
// Needs a display (xvfb-run -a -s "-screen 0 1920x1080x24") and a run tree (build/run/<p>).
// Usage: scene_manager_bench [run tree] [--production P] [--stride N] [--from S] [--to S]
//                            [--png DIR] [--png-every N] [--compare DIR] [--verbose]
//   --production  the production (default: the run tree's folder name)
//   --stride N    time only every N-th frame of the show (default 1: every frame)
//   --from/--to   the stretch of the song to walk, in seconds
//   --png DIR     writes the window's picture of every N-th shown frame (--png-every,
//                 default 60) as DIR/frame_<n>.png
//   --compare DIR compares those pictures with the ones of an earlier run in DIR and
//                 reports, per picture, the pixels that differ and the largest difference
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
#include "platform/window.h"
#include "scenes.h"
#include "system/system_config.h"
#include "util/ascii/asciiclock.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/gl_window.h"
#include "util/log.h"
#include "util/music/music.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWindowWidth = 1920, kWindowHeight = 1080;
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

// The window's picture, bottom row first.
std::vector<unsigned char> ReadWindow() {
  std::vector<unsigned char> pixels(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The swap leaves the software rasteriser's back buffer as it was drawn.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Pixels that differ from the earlier picture and the largest channel difference; -1
// pixels when there is no earlier picture of the same size.
struct PictureDifference {
  long pixels = -1;
  int largest = 0;
};

PictureDifference CompareWith(const std::string& path, const std::vector<unsigned char>& now) {
  PictureDifference d;
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> before(stbi_load(path.c_str(), &w, &h, &channels, 3),
                                                   stbi_image_free);
  if (!before || w != kWindowWidth || h != kWindowHeight) return d;
  d.pixels = 0;
  // The file is top row first.
  for (int y = 0; y < h; ++y) {
    const unsigned char* a = before.get() + static_cast<size_t>(h - 1 - y) * w * 3;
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

// The frames of one combination of layers.
struct Group {
  std::string label;
  size_t order = 0;  // of first appearance
  double first_ms = 0.0, first_cpu_ms = 0.0;
  double first_beat = 0.0;
  std::vector<double> ms, cpu_ms;  // the frames after the first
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

void PrintTable(const std::vector<Group>& groups) {
  std::printf("\n%-52s %7s %8s %8s %8s %9s %9s  %s\n", "scenes (layer 1st + 2nd ...)", "frames",
              "first", "median", "worst", "cpu first", "cpu med", "budget");
  for (const Group& g : groups) {
    const double median = Percentile(g.ms, 0.5);
    const double worst = g.ms.empty() ? 0.0 : *std::max_element(g.ms.begin(), g.ms.end());
    const bool ok = g.first_ms <= 100.0 && median <= 33.0 && worst <= 50.0;
    std::printf("%-52s %7zu %8.1f %8.1f %8.1f %9.1f %9.1f  %s\n", g.label.c_str(), g.ms.size() + 1,
                g.first_ms, median, worst, g.first_cpu_ms, Percentile(g.cpu_ms, 0.5),
                ok ? "ok" : "MISSED");
  }
  std::printf("(milliseconds per whole frame; first = the frame that first shows the combination, "
              "median and worst over the others)\n");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path repo = fs::path(__FILE__).parent_path().parent_path();
  const Options options = ParseOptions(repo, std::vector<std::string>(argv + 1, argv + argc));
  if (!fs::exists(options.tree / "data.zdr")) {
    std::fprintf(stderr, "%s has no data.zdr: build its run tree first\n", options.tree.c_str());
    return 1;
  }
  fs::current_path(options.tree);
  if (options.verbose) SetLogVerboseEnabled(true);
  std::string error;
  if (!OpenGLWindow("scene manager bench", kWindowWidth, kWindowHeight, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("renderer: %s; load %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              LoadAverage().c_str());

  // Start-up, each part alone (the manager's construction does all of them again).
  CreateSystemConfig(options.production, DataFileModeRead);
  SetDataFileMode(DataFileModeRead);
  SystemConfig& config = Config();
  config.width = kWindowWidth;
  config.height = kWindowHeight;
  config.hdc = platform::MainWindow();
  std::printf("production %d \"%s\"\n", options.production, config.title.c_str());
  std::printf("inflate data.zdr            %7.3f s\n", Seconds([] { ReadDataFile("data.zdr"); }));
  {
    std::unique_ptr<Music> music;
    std::printf("load and decode the song    %7.3f s\n",
                Seconds([&] { music = std::make_unique<Music>(); }));
  }
  std::printf("compile the 11 effects      %7.3f s\n",
              Seconds([] { auto effects = Effects::CreatePostProcEffects(); }));
  std::unique_ptr<Scenes> scenes;
  const double cpu_before = ProcessCpuSeconds();
  // The text-mode effects step by a millisecond clock of their own: from the start
  // (their first reading is taken while the manager draws every scene once) it reads the
  // walked show time, so that two runs show the same fire and rotozoom and their
  // pictures compare.
  uint32_t walked_ms = 0;
  SetAsciiClock([&walked_ms] { return walked_ms; });
  std::printf("construct the manager       %7.3f s",
              Seconds([&] { scenes = std::make_unique<Scenes>(); }));
  std::printf(" (%.3f s CPU)\n", ProcessCpuSeconds() - cpu_before);
  const Letterbox& box = scenes->letterbox();
  std::printf("picture %dx%d in %dx%d, %d samples\n", box.render_width, box.render_height,
              kWindowWidth, kWindowHeight, config.aaSamples);

  Music& music = scenes->music();
  if (music.dummy || !music.player) {
    std::fprintf(stderr, "the production has no song to walk\n");
    return 1;
  }
  // Paused, the song keeps the position it is given; the frame then takes it as playing.
  music.start();
  music.toggle_pause();
  const double length = music.player->bytes_to_seconds(music.player->length());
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
    music.set_seconds(static_cast<double>(static_cast<float>(n) / static_cast<float>(kFps)));
    walked_ms = static_cast<uint32_t>(n * 1000 / static_cast<int64_t>(kFps));
    std::array<int32_t, 4> layers{};
    for (size_t i = 0; i < 4; ++i)
      layers[i] = LayerSceneIndex(music.get_sync_value(kLayerTracks[i]), scenes->scenes().size());
    const std::string label = GroupLabel(layers, classes);

    const double cpu_start = ProcessCpuSeconds();
    const double ms = 1000.0 * Seconds([&] {
      scenes->Frame();
      glFinish();
    });
    const double cpu_ms = 1000.0 * (ProcessCpuSeconds() - cpu_start);

    auto found = group_of.find(label);
    if (found == group_of.end()) {
      Group g;
      g.label = label;
      g.order = groups.size();
      g.first_ms = ms;
      g.first_cpu_ms = cpu_ms;
      g.first_beat = music.get_beat();
      group_of[label] = groups.size();
      groups.push_back(std::move(g));
      std::printf("  %7.2f s  first frame of %-44s %7.1f ms\n", static_cast<double>(n) / kFps,
                  label.c_str(), ms);
      std::fflush(stdout);
    } else {
      groups[found->second].ms.push_back(ms);
      groups[found->second].cpu_ms.push_back(cpu_ms);
    }

    if ((!options.png_dir.empty() || !options.compare_dir.empty()) && n % options.png_every == 0) {
      const std::vector<unsigned char> pixels = ReadWindow();
      char name[64];
      std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(n));
      if (!options.png_dir.empty()) {
        std::vector<unsigned char> flipped(pixels.size());
        const size_t row = static_cast<size_t>(kWindowWidth) * 3;
        for (int y = 0; y < kWindowHeight; ++y)
          std::copy_n(pixels.data() + static_cast<size_t>(kWindowHeight - 1 - y) * row, row,
                      flipped.data() + static_cast<size_t>(y) * row);
        stbi_write_png((options.png_dir + name).c_str(), kWindowWidth, kWindowHeight, 3,
                       flipped.data(), static_cast<int>(row));
      }
      if (!options.compare_dir.empty()) {
        const PictureDifference d = CompareWith(options.compare_dir + name, pixels);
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
  scenes.reset();
  SetAsciiClock({});
  ReleaseSharedGLResources();
  return 0;
}
