// The frame: composition of the layers, resolve, the post-processing chain onto the
// window, the overlay, the video dump and the swap; the frame clock and pacing; and the
// fixed GL state every scene and effect starts from.
#include "scenes.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "effects/full_screen.h"
#include "effects/postproc.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/fbo/fbo.h"
#include "util/gl_resources.h"
#include "util/gl_state.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/saturate.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

// ---- frame timing, process-wide ----
double g_frame_times[5] = {};
uint8_t g_frame_time_index = 0;
double g_last_time = 0.0;
double g_counter_period = 0.001;
int64_t g_counter_origin = 0;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The two programs that copy a composition buffer onto the window: one for the picture
// without post-processing, one for the overlay.
ShaderProgram& SceneManagerProgram(int which) {
  static SharedGLObject<ShaderProgram> programs[2];
  return programs[which].Get(
      [] { return std::make_unique<ShaderProgram>(DefaultTexture2DConstructor("SceneManager")); });
}

void UseCopyProgram(int which) {
  ShaderProgram& program = SceneManagerProgram(which);
  program.Use();
  program.SetUniformMat4("ProjectionMatrix", UnitSquareProjection().data());
  program.SetUniformInt("Texture", 0);
}

}  // namespace

// ---- pure rules of the frame ----------------------------------------------------------------

std::vector<std::array<int32_t, 4>> LetterboxBars(const Letterbox& box) {
  // The picture clipped to the window (a render size held at 1 can overhang a tiny one).
  const int32_t x0 = std::clamp(box.viewport_x, 0, box.window_width);
  const int32_t y0 = std::clamp(box.viewport_y, 0, box.window_height);
  const int32_t x1 = std::clamp(box.viewport_x + box.render_width, x0, box.window_width);
  const int32_t y1 = std::clamp(box.viewport_y + box.render_height, y0, box.window_height);
  const std::array<std::array<int32_t, 4>, 4> bars = {{
      {0, 0, box.window_width, y0},
      {0, y1, box.window_width, box.window_height - y1},
      {0, y0, x0, y1 - y0},
      {x1, y0, box.window_width - x1, y1 - y0},
  }};
  std::vector<std::array<int32_t, 4>> out;
  for (const auto& bar : bars) {
    if (bar[2] > 0 && bar[3] > 0) out.push_back(bar);
  }
  return out;
}

int32_t LayerSceneIndex(float track_value, size_t scene_count) {
  const int32_t index = SaturatingCast<int32_t>(track_value);
  if (index < 0 || static_cast<size_t>(index) >= scene_count) return -1;
  return index;
}

size_t DumpRowBytes(int32_t width) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  return (w * 3 + 3) & ~static_cast<size_t>(3);
}

DumpAudioSlice ComputeDumpAudioSlice(uint32_t values_per_frame, uint32_t frame,
                                     uint64_t total_values, uint32_t channels) {
  DumpAudioSlice slice;
  slice.first_value = static_cast<uint64_t>(values_per_frame) * frame;
  if (slice.first_value >= total_values || channels == 0) return slice;  // song used up
  const uint64_t left = total_values - slice.first_value;
  slice.values = static_cast<uint32_t>(std::min<uint64_t>(values_per_frame, left));
  slice.sample_frames = slice.values / channels;
  return slice;
}

// ---- the frame ------------------------------------------------------------------------------

void Scenes::StartFrameClock() {
  g_counter_period = 0.001;
  const int64_t frequency = platform::HighResFrequency();
  if (frequency > 0) {
    g_counter_period = 1.0 / static_cast<double>(frequency);
    g_counter_origin = platform::HighResCounter();
  }
}

void Scenes::StartFramePacing() {
  // Pace frames ourselves when the driver would not (swap interval refused), except in a
  // dump, which renders as fast as it can.
  _pace_frames = !_dump_video && Config().vsync != 0 && platform::SwapIntervalRefused();
  if (_pace_frames) {
    int rate = platform::DisplayRefreshRate();
    if (rate <= 0) rate = 60;
    _frame_period_ns = 1'000'000'000LL / rate;
    _next_swap_ns = NowNs();
    LogVerbose("Pacing frames to {} Hz", rate);
  }
}

double Scenes::CurrentBeat() const { return _music->get_beat(); }

void Scenes::DrawQuadOf(FBO& buffer) {
  Effects::DrawTextureFullScreen(*buffer.textures.at(0));
}

void Scenes::Resolve() {
  FBO& source = *_composition_fbos[0];
  FBO& target = *_composition_fbos[1];
  // Both buffers have the render size, so the blit writes every pixel: clearing first
  // would only cost a pass over the buffer.
  target.bind(false);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
  glBlitFramebuffer(0, 0, source.width, source.height, 0, 0, source.width, source.height,
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  target.unbind();
}

void Scenes::CentredViewport() {
  glViewport(_box.viewport_x, _box.viewport_y, _render_width, _render_height);
  glScissor(_box.viewport_x, _box.viewport_y, _render_width, _render_height);
}

void Scenes::ClearWindowOutsidePicture() {
  // Every frame writes the whole picture rectangle without blending (the resolve onto the
  // window, the copy, or the last effect of the chain), so what a clear leaves there is
  // always overwritten, and nothing draws into the window with depth or stencil tests. Only the bars need it:
  // on a software rasteriser a clear of the whole window is a pass over its 2 million
  // pixels, colour, depth and stencil.
  GLint saved_box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, saved_box);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glEnable(GL_SCISSOR_TEST);
  for (const auto& bar : LetterboxBars(_box)) {
    glScissor(bar[0], bar[1], bar[2], bar[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  glScissor(saved_box[0], saved_box[1], saved_box[2], saved_box[3]);
}

void Scenes::ProbeResolveOntoWindow() {
  // Resolving the multisampled buffer 0 straight onto the window needs, on some drivers,
  // the same colour format on both sides; a one-pixel resolve, tried once before any
  // scene draws, tells. Its pixel lies in the picture's rectangle, which the frame covers.
  // Errors that were already pending are reported here, as the test has to take them.
  for (GLenum e = glGetError(), n = 0; e != GL_NO_ERROR && n < 16; e = glGetError(), ++n)
    LogVerbose("GL error {:#x} pending before the frame", static_cast<unsigned>(e));
  FBO& source = *_composition_fbos[0];
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, 1, 1, _box.viewport_x, _box.viewport_y, _box.viewport_x + 1, _box.viewport_y + 1,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  _resolve_onto_window = glGetError() == GL_NO_ERROR ? 1 : 0;
  if (_resolve_onto_window == 0) {
    LogVerbose("  The window takes no resolve of the composition buffer; the frame copies it instead");
  }
}

bool Scenes::ResolveOntoWindow() {
  // Without post-processing the picture goes to the window unchanged: resolving buffer 0
  // straight into the centred rectangle gives the same pixels as resolving into buffer 1
  // and copying that with a quad, and saves a full-screen pass. A resolve cannot scale,
  // so a buffer kept at another size (a render size below 2) takes the two steps.
  FBO& source = *_composition_fbos[0];
  if (_resolve_onto_window != 1 || source.width != _render_width || source.height != _render_height) return false;
  ResetGLState();  // no scissor test: it would clip the blit
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, source.width, source.height, _box.viewport_x, _box.viewport_y,
                    _box.viewport_x + source.width, _box.viewport_y + source.height, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return true;
}

std::vector<Effects::PostProcPass> Scenes::CurrentPostProcChain() const {
  std::vector<float> order_values;
  order_values.reserve(_effects.size());
  for (const auto& effect : _effects) order_values.push_back(_music->get_sync_value("pp" + effect->name()));
  return Effects::PlanPostProcChain(order_values, static_cast<int>(_composition_fbos.size()));
}

void Scenes::ResolveAndPostProcess() {
  const std::vector<Effects::PostProcPass> passes = CurrentPostProcChain();
  if (passes.empty() && ResolveOntoWindow()) return;
  Resolve();
  RunPostProcessing(passes);
}

void Scenes::RunPostProcessing(const std::vector<Effects::PostProcPass>& passes) {
  if (passes.empty()) {
    ResetGLState();
    UseCopyProgram(0);
    CentredViewport();
    DrawQuadOf(*_composition_fbos[1]);
    return;
  }
  for (const Effects::PostProcPass& pass : passes) {
    Effects::PostProc& effect = *_effects[static_cast<size_t>(pass.effect)];
    const std::vector<std::string>& params = effect.param_names();
    for (size_t j = 0; j < params.size(); ++j)
      effect.setParam(static_cast<int>(j), _music->get_sync_value("pp" + params[j]));
    ResetGLState();
    FBO& source = *_composition_fbos[static_cast<size_t>(pass.source)];
    effect.prepare(_render_width, _render_height, CurrentBeat(), &source);
    effect.apply(_render_width, _render_height, CurrentBeat());
    if (pass.target == Effects::kWindowTarget) {
      CentredViewport();
      DrawQuadOf(source);
    } else {
      FBO& target = *_composition_fbos[static_cast<size_t>(pass.target)];
      // The quad covers the whole buffer without blending: nothing of a clear would stay.
      target.bind(false);
      DrawQuadOf(source);
      target.unbind();
    }
  }
}

void Scenes::Frame() {
  // 0. The loading is over once the show makes frames, whether Start ended it or not (a
  // walk through the show sets the clock and calls Frame directly). A file first read
  // inside a frame, such as a shader piece of a draw variant built on its first use, would
  // otherwise bring the loading screen up in the middle of the frame: it clears the bound
  // buffer, swaps and leaves its own viewport, and which frame reads which file depends on
  // what the frames before it drew.
  if (!DataFileInitFinished()) SetDataFileInitFinished();

  // 1. Frame time.
  g_frame_time_index = static_cast<uint8_t>(static_cast<uint8_t>(g_frame_time_index + 1) % 5);
  double t = 0.0;
  do {
    t = static_cast<double>(platform::HighResCounter() - g_counter_origin) * g_counter_period;
  } while (t == g_last_time);
  g_frame_times[g_frame_time_index] = std::min(t - g_last_time, 0.25);
  if (_frame_count > 0) _frame_time_sum += t - g_last_time;
  g_last_time = t;
  double sum = 0.0;
  for (double v : g_frame_times) sum += v;
  _frame_info.averaged_frame_time = sum * 0.2;

  // 2. Music.
  _music->update();

  // 3. Mouse input (nothing stores a position, so the deltas stay 0).
  _frame_info.mouse_dx = _frame_info.mouse_x - _frame_info.prev_mouse_x;
  _frame_info.mouse_dy = _frame_info.mouse_y - _frame_info.prev_mouse_y;
  _frame_info.prev_mouse_x = _frame_info.mouse_x;
  _frame_info.prev_mouse_y = _frame_info.mouse_y;
  _frame_info.frame = static_cast<int32_t>(_frame_count);

  // 4. End of the music.
  if (!Config().syncClient && !_music->is_playing()) {
    if (_quit_posted) return;
    platform::PostQuitMessage(0);
    _quit_posted = true;
    LogVerbose("  Music stopped, quit event posted");
  }
  if (_quit_posted) return;

  // 5. Clear the window.
  ClearWindowOutsidePicture();
  if (_resolve_onto_window < 0) ProbeResolveOntoWindow();

  // 6. Layers.
  static const char* const kLayerTracks[4] = {"ActiveScene1st", "ActiveScene2nd",
                                              "ActiveScene3rd", "ActiveScene4th"};
  std::array<int32_t, 4> layers{};
  for (size_t i = 0; i < 4; ++i)
    layers[i] = LayerSceneIndex(_music->get_sync_value(kLayerTracks[i]), _scenes.size());

  // 7. Composition.
  FBO& composition = *_composition_fbos[0];
  composition.bind(true);
  for (int32_t index : layers) {
    if (index < 0) continue;
    Scene& scene = *_scenes[static_cast<size_t>(index)];
    ResetGLState();
    scene.Reshape(composition.width, composition.height);
    scene.Draw();
  }
  composition.unbind();

  // 8. Resolve, 9. post-processing onto the window.
  ResolveAndPostProcess();

  // 10. Overlay: the fourth layer once more, over the post-processed picture. Without a
  // fourth layer the pass would blend a cleared, fully transparent buffer over the
  // picture, which changes no pixel; on a software rasteriser its clear, resolve and
  // full-screen blend are a good part of the frame, so it is left out.
  if (layers[3] >= 0) {
    composition.bind(true);
    Scene& scene = *_scenes[static_cast<size_t>(layers[3])];
    ResetGLState();
    scene.Reshape(composition.width, composition.height);
    scene.Draw();
    composition.unbind();
    Resolve();
    ResetGLState();
    UseCopyProgram(1);
    CentredViewport();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawQuadOf(*_composition_fbos[1]);
  }

  // 11. Video dump.
  if (_dump_video) DumpFrame();

  // 12. Swap, paced when the driver does not wait for the display.
  if (_pace_frames) {
    const int64_t now = NowNs();
    if (_next_swap_ns > now) std::this_thread::sleep_for(std::chrono::nanoseconds(_next_swap_ns - now));
    // After a long frame, start counting again rather than rushing to catch up.
    _next_swap_ns = std::max(_next_swap_ns, NowNs() - _frame_period_ns) + _frame_period_ns;
  }
  platform::SwapWindowBuffers(Config().hdc);

  // 13.
  if (_frame_count == 0) LogVerbose("  First frame shown");
  ++_frame_count;

  // 14. Video dump: step the music by one frame; a position that no longer moves is the end.
  if (_dump_video) {
    const int32_t before = _music->get_position();
    const float seconds = std::max(static_cast<float>(_frame_count) / 30.0f, 0.0f);
    _music->set_seconds(seconds);
    const int32_t after = _music->get_position();
    // The stream takes a position exactly at its end; a frame there would have no sound
    // left, so the dump ends with the song: ceil(length x 30) frames.
    const bool at_end = !_music->dummy && _music->player && after >= _music->player->length();
    if (after == before || at_end) {
      platform::PostQuitMessage(0);
      _quit_posted = true;
      Log("  Finished dumping, quit event posted");
    }
  }
}

void Scenes::DumpFrame() {
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, _dump_width, _dump_height, GL_BGR, GL_UNSIGNED_BYTE, _dump_pixels.data());
  if (!_avi_writer->write_frame(_dump_pixels.data())) OX_EXIT("Failed to write avi frame");

  const uint32_t n = _frame_count;
  if (_music->samples_int16.empty()) {
    Log("Dumped frame {}, no audio", n);
    return;
  }
  const uint32_t channels = std::max<uint32_t>(_music->audio_format.channels, 1);
  const DumpAudioSlice slice =
      ComputeDumpAudioSlice(static_cast<uint32_t>(_dump_audio_values), n,
                            _music->samples_int16.size(), channels);
  bool failed = false;
  uint32_t check = 0;
  {
    std::lock_guard<platform::RecursiveLock> hold(_avi_writer->lock);
    if (!_avi_writer->audio_stream && !_avi_writer->add_audio_stream(_avi_writer->audio_format)) {
      failed = true;
    } else if (slice.sample_frames > 0) {
      const int16_t* values = _music->samples_int16.data() + slice.first_value;
      const int32_t bytes = _avi_writer->audio_stream->Write(
          _avi_writer->audio_sample_counter, static_cast<int32_t>(slice.sample_frames), values,
          static_cast<int32_t>(slice.sample_frames) * _avi_writer->audio_block_align);
      if (bytes <= 0) {
        failed = true;
      } else {
        _avi_writer->audio_sample_counter += static_cast<int32_t>(slice.sample_frames);
        _avi_writer->bytes_written += bytes;
        for (uint32_t i = 0; i < slice.sample_frames; ++i) check += static_cast<uint16_t>(values[i]);
      }
    }
  }
  if (failed) OX_EXIT("Failed to write avi audio frame");
  if (slice.sample_frames == 0) {
    // The song ended inside the previous frame's share: a frame without sound, not a fault.
    Log("Dumped frame {}, no audio left", n);
    return;
  }
  Log("Dumped frame {} and wrote {} samples of audio (audio sum: {})", n, slice.values,
      static_cast<uint16_t>(check));
}
