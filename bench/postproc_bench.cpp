// Frame time of every post-processing pass at 1920 x 822 (one pass over a composed picture
// into the next buffer, glFinish each), beside a plain copy of the picture, and of the
// stand-alone effects. With a folder argument it also writes each pass's output as a PNG
// for looking at. Needs a display: run it under xvfb-run with a 1920x1080 screen. Fire
// and particles read the generated flame and sprite images from build/generated/data.
#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stb/stb_image_write.h>

#include "effects/fire.h"
#include "effects/oscilloscope.h"
#include "effects/particles.h"
#include "effects/postproc.h"
#include "effects/radialblur.h"
#include "scenes.h"
#include "util/data/datafile.h"
#include "util/easydraw/easydraw.h"
#include "util/fbo/fbo.h"
#include "util/gl_resources.h"
#include "util/gl_state.h"
#include "util/gl_window.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/texture/texture.h"

namespace fs = std::filesystem;

namespace {

// One size serves the window, both FBOs, the test picture and every pass.
constexpr int kW = 1920;
constexpr int kH = 822;

// Median and best of `runs` timings of `body` repeated `repeat` times, in milliseconds of
// wall time, and the median processor time of all the process's threads (llvmpipe renders
// on several): on a busy machine the wall time swells while the processor time stays
// close to the work done.
double Measure(const std::string& label, int runs, int repeat, const std::function<void()>& body) {
  std::vector<double> ms, cpu;
  for (int run = 0; run < runs; ++run) {
    const std::clock_t cpu_start = std::clock();
    const auto start = std::chrono::steady_clock::now();
    // The body runs repeat times under one clock pair, and the totals are divided by repeat, so
    // each entry is the time of a single call.
    for (int i = 0; i < repeat; ++i) body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count() /
                 repeat);
    // std::clock counts processor time across all of the process's threads, which is why it can
    // exceed the wall time.
    cpu.push_back(1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC / repeat);
  }
  // With 9 runs, index size/2 is 4, the fifth of nine and so the true median; front() is the best
  // run.
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("%-30s median %7.2f ms, best %7.2f ms, cpu %7.2f ms (%d runs of %d)\n",
              label.c_str(), ms[ms.size() / 2], ms.front(), cpu[cpu.size() / 2], runs, repeat);
  return ms[ms.size() / 2];
}

// A composed-looking picture: a dusk gradient, a grid floor, coloured discs and bars.
std::vector<unsigned char> TestPicture(int w, int h) {
  // Tightly packed RGBA with row 0 at the bottom, matching the row order glTexSubImage2D expects.
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  struct Disc {
    float x, y, r;
    unsigned char c[3];
  };
  const Disc discs[] = {{0.22f, 0.62f, 0.14f, {240, 200, 60}},
                        {0.55f, 0.45f, 0.09f, {60, 200, 240}},
                        {0.78f, 0.70f, 0.06f, {230, 70, 160}},
                        {0.40f, 0.80f, 0.03f, {255, 255, 255}}};
  for (int y = 0; y < h; ++y) {
    const float v = static_cast<float>(y) / (h - 1);  // 0 at the bottom
    for (int x = 0; x < w; ++x) {
      const float u = static_cast<float>(x) / (w - 1);
      // Sky gradient: at v = 0 it gives (140, 65, 60), and at v = 1 it gives (20, 20, 180).
      float r = 20 + 200 * (1 - v) * 0.6f, g = 20 + 90 * (1 - v) * 0.5f, b = 60 + 120 * v;
      if (v < 0.3f) {  // floor with a perspective grid
        // Depth rises toward the horizon: v = 0 gives about 0.97 and v = 0.29 gives 15. The
        // divisor stays at least 0.01 because v < 0.3 here.
        const float depth = 0.3f / (0.31f - v);
        // A grid line is drawn where the folded fraction is below 0.06, so each line is about 6%
        // of a cell wide.
        const float gx = std::fabs(std::fmod((u - 0.5f) * depth * 8.0f, 1.0f));
        const float gy = std::fabs(std::fmod(depth * 2.0f, 1.0f));
        const bool line = gx < 0.06f || gy < 0.06f;
        r = line ? 60 : 25;
        g = line ? 230 : 30;
        b = line ? 200 : 40;
      }
      for (const Disc& d : discs) {
        // Scaling dx by w / h makes the discs round in pixels rather than stretched to the wide
        // frame.
        const float dx = (u - d.x) * w / h, dy = v - d.y;
        // Discs later in the list overwrite earlier ones where they overlap.
        if (dx * dx + dy * dy < d.r * d.r) {
          r = d.c[0];
          g = d.c[1];
          b = d.c[2];
        }
      }
      // A bar between 90% and 93% of the height; (x / 24) % 2 breaks it into 24-pixel dashes.
      if (v > 0.9f && v < 0.93f && u > 0.05f && u < 0.6f && (x / 24) % 2 == 0) r = g = b = 250;
      unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Clamping before the narrowing cast keeps channel values inside 0..255.
      p[0] = static_cast<unsigned char>(std::clamp(r, 0.0f, 255.0f));
      p[1] = static_cast<unsigned char>(std::clamp(g, 0.0f, 255.0f));
      p[2] = static_cast<unsigned char>(std::clamp(b, 0.0f, 255.0f));
      p[3] = 255;
    }
  }
  return px;
}

void WritePng(const fs::path& file, const FBO& fbo) {
  std::vector<unsigned char> px(static_cast<size_t>(fbo.width) * fbo.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.framebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, fbo.width, fbo.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Alpha is forced opaque, so a pass that leaves alpha below 1 still shows fully in the PNG.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  // glReadPixels returns rows bottom first, so flipping makes the PNG upright.
  stbi_flip_vertically_on_write(1);
  if (!stbi_write_png(file.c_str(), fbo.width, fbo.height, 4, px.data(), fbo.width * 4)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
  }
}

void CopyTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument, png_dir stays empty and every PNG write below is skipped.
  const fs::path png_dir = argc > 1 ? fs::absolute(argv[1]) : fs::path();
  if (!png_dir.empty()) fs::create_directories(png_dir);
  std::string error;
  if (!OpenGLWindow("postproc bench", kW, kH, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  // The program sits in <repo>/build/bench.
  const fs::path repo = fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path();
  // The process id keeps simultaneous runs from sharing or deleting each other's copy.
  const fs::path work = fs::temp_directory_path() / ("oxtrelle_pp_bench_" + std::to_string(getpid()));
  CopyTree(repo / "data/effects", work / "data/effects");
  const fs::path generated = repo / "build/generated/data";
  // Both generated images must exist; otherwise fire and particles are skipped at the end rather
  // than failing.
  const bool have_images = fs::exists(generated / "effects/firesl/flames.jpg") &&
                           fs::exists(generated / "common/images/own_particle_256.png");
  if (have_images) {
    fs::copy_file(generated / "effects/firesl/flames.jpg", work / "data/effects/firesl/flames.jpg");
    fs::create_directories(work / "data/common/images");
    fs::copy_file(generated / "common/images/own_particle_256.png",
                  work / "data/common/images/own_particle_256.png");
  }
  // From here, relative paths such as data/effects resolve inside the temporary copy.
  fs::current_path(work);
  SetDataFileMode(DataFileModeLoose);

  {
    auto source = std::make_unique<FBO>(kW, kH, 5, 0);
    auto target = std::make_unique<FBO>(kW, kH, 5, 0);
    const auto picture = TestPicture(kW, kH);
    // Only the source's first texture receives the picture; every pass reads from it, so it stays
    // unchanged across passes.
    glBindTexture(GL_TEXTURE_2D, source->textures.at(0)->id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    // The pass as the frame pipeline runs it, drawing into the next buffer.
    auto draw_source = [&] {
      target->bind(true);
      glPushAttrib(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, source->textures.at(0)->id);
      DrawQuad(0, 0, 1, 1);
      glPopAttrib();
      target->unbind();
    };
    auto copy = [&] {
      // Every timed body starts from ResetGLState, so state left by one pass cannot change the
      // next pass's cost.
      ResetGLState();
      UseDefaultTexture2DShader();
      draw_source();
      glFinish();
    };
    // An untimed first call keeps one-time setup out of the nine measured runs; every later figure
    // is preceded by the same kind of call.
    copy();
    Measure("plain copy (no effect)", 9, 10, copy);
    if (!png_dir.empty()) {
      WritePng(png_dir / "00_input.png", *target);
    }

    auto effects = Effects::CreatePostProcEffects();
    // Settings that show each pass clearly in the pictures; timing does not depend on them
    // except where noted (Blur's iterations).
    const std::vector<std::pair<std::string, std::vector<std::pair<int, float>>>> shows = {
        {"Dither", {{0, 0.5f}}},
        {"Fade", {{0, 0.5f}}},
        {"Blur", {}},
        {"Radblur", {{2, 0.8f}}},
        {"Film", {{1, 0.6f}, {2, 0.8f}, {7, 0.15f}, {8, 0.3f}}},
        {"Kaleidoscope", {}},
        {"K2", {{0, 0.4f}, {1, 5.0f}}},
        {"Lens", {}},
        {"Subdiv", {{4, 0.2f}}},
        {"Noise", {{0, 0.3f}, {1, 1.0f}}},
        {"VHS", {{0, 1.0f}, {1, 2.6f}, {2, 1.0f}}},
    };
    // Settings are matched to effects by position in shows, not by name, so each entry must sit at
    // its effect's index.
    for (size_t i = 0; i < effects.size(); ++i) {
      Effects::PostProc& e = *effects[i];
      for (const auto& [index, value] : shows[i].second) e.setParam(index, value);
      auto pass = [&] {
        ResetGLState();
        // prepare receives the source FBO before apply runs; draw_source then performs the pass
        // into target.
        e.prepare(kW, kH, 2.0, source.get());
        e.apply(kW, kH, 2.0);
        draw_source();
        glFinish();
      };
      pass();
      Measure(e.name(), 9, 10, pass);
      if (!png_dir.empty()) {
        char name[64];
        // For example, i = 0 with effect "Dither" gives "01_Dither.png", sorting after
        // 00_input.png.
        std::snprintf(name, sizeof name, "%02zu_%s.png", i + 1, e.name().c_str());
        WritePng(png_dir / name, *target);
      }
    }
    // The third effect, matched by position with the "Blur" entry of shows. Its timing calls only
    // apply and relies on the state left by its earlier prepare.
    Effects::PostProc& blur = *effects[2];
    blur.setParam(1, 8.0f);
    Measure("Blur, 8 iterations", 9, 10, [&] {
      ResetGLState();
      blur.apply(kW, kH, 2.0);
      draw_source();
      glFinish();
    });
    // The post-processing effects are destroyed here, before the stand-alone effects are created.
    effects.clear();

    // Stand-alone effects.
    Effects::RadialBlur rays;
    // The radial blur reads the same test picture as the passes.
    rays.texture = source->textures.at(0);
    rays.params = {0.5f, 0.6f, 0.85f, 100.0f};
    rays.color = {0.5f, 0.5f, 0.5f, 1.0f};
    auto radial = [&] {
      ResetGLState();
      glClearColor(0, 0, 0, 0);
      target->bind(true);
      rays.render(0.0);
      target->unbind();
      glFinish();
    };
    radial();
    Measure("RadialBlur (origin, 10 taps)", 9, 10, radial);
    if (!png_dir.empty()) WritePng(png_dir / "20_RadialBlur.png", *target);

    Effects::Oscilloscope scope(nullptr);
    scope.addChannel({1, 1, 0, 1});
    // A fast sine multiplied by a slow one, so every sample stays within ±0.4.
    for (int k = 0; k < Effects::Oscilloscope::kSampleCount; ++k) {
      scope.buffers[0][static_cast<size_t>(k)] = 0.4f * std::sin(k * 0.05f) * std::sin(k * 0.003f);
    }
    auto oscilloscope = [&] {
      ResetGLState();
      target->bind(true);
      // No music: the buffer keeps the wave written above.
      scope.render(0.0);
      target->unbind();
      glFinish();
    };
    oscilloscope();
    Measure("Oscilloscope", 9, 10, oscilloscope);
    if (!png_dir.empty()) WritePng(png_dir / "21_Oscilloscope.png", *target);

    if (have_images) {
      Effects::Fire fire(0);
      double t = 0;
      // 200 untimed updates advance the simulation by about 3.3 seconds of show time, so timing
      // starts on a developed fire.
      for (int i = 0; i < 200; ++i) fire.update(t += 1.0 / 60);
      Measure("Fire update (512x512 float)", 9, 10, [&] {
        fire.update(t += 1.0 / 60);
        glFinish();
      });
      FBO square(512, 512, 5, 0);
      ResetGLState();
      square.bind(true);
      fire.render(t += 1.0 / 60);
      square.unbind();
      if (!png_dir.empty()) WritePng(png_dir / "22_Fire.png", square);

      std::vector<glm::vec3> points;
      for (int i = 0; i < 10000; ++i) {
        // The radius grows with the square root of the index, spreading the points evenly over a
        // disc of radius 4; for example, i = 2500 gives r = 2. z varies between −1 and 1.
        const float a = i * 0.618034f * 6.2831853f, r = std::sqrt(i / 10000.0f) * 4.0f;
        points.push_back({r * std::cos(a), r * std::sin(a), std::sin(i * 0.01f)});
      }
      Effects::Particles particles({0.6f, 0.85f, 0.95f}, points, "");
      particles.size = 0.08f;
      auto draw_particles = [&] {
        ResetGLState();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(glm::perspective(0.8f, float(kW) / kH, 0.1f, 100.0f)));
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -6);
        glRotatef(-30, 1, 0, 0);
        target->bind(true);
        particles.render(0.0);
        target->unbind();
        glFinish();
      };
      draw_particles();
      Measure("Particles (10000)", 9, 10, draw_particles);
      if (!png_dir.empty()) WritePng(png_dir / "23_Particles.png", *target);
      // The same frame with one particle drawn: the buffer fill and upload alone.
      particles.draw_count = 1;
      Measure("Particles (10000, 1 drawn)", 9, 10, draw_particles);
    } else {
      std::printf("fire and particles skipped: build the generated images first\n");
    }
  }

  // The scope above has already closed, so the FBOs and effects are destroyed before the shared
  // resources are released.
  ReleaseSharedGLResources();
  // The process leaves the work folder before deleting it.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
