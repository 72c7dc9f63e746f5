#include "scenes.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "effects/full_screen.h"
#include "effects/postproc.h"
#include "objects3d/model_cache.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "scenes/scene_classes.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/easydraw/easydraw.h"
#include "util/fbo/fbo.h"
#include "util/gl_resources.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/random.h"
#include "util/saturate.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/text/text.h"

namespace {

// ---- frame timing, process-wide ----
double g_frame_times[5] = {};
uint8_t g_frame_time_index = 0;
double g_last_time = 0.0;
double g_counter_period = 0.001;
int64_t g_counter_origin = 0;

// How long Start waits for the music to reach beat 0 before it goes on regardless.
constexpr uint64_t kBeatZeroTimeoutMs = 5000;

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

using Creator = std::unique_ptr<Scene> (*)();

struct SceneClass {
  const char* name;
  Creator create;
};

const SceneClass kSceneClasses[] = {
    {"Convolve23", CreateConvolve23},
    {"Convolve23Text", CreateConvolve23Text},
    {"Gh22text", CreateGh22text},
    {"Gh22FftPlanet", CreateGh22FftPlanet},
    {"Gh22NewLaunch", CreateGh22NewLaunch},
    {"Gh22RivuzSeparation", CreateGh22RivuzSeparation},
    {"Gh22SpacePlankton", CreateGh22SpacePlankton},
    {"Gh22Earth", CreateGh22Earth},
    {"Gh22PlanetRibbons", CreateGh22PlanetRibbons},
    {"Gh22Probe5Solo", CreateGh22Probe5Solo},
    {"Gh22StarSystem", CreateGh22StarSystem},
    {"GreetSpinner", CreateGreetSpinner},
    {"GlowText", CreateGlowText},
    {"UM20Text", CreateUM20Text},
    {"ImageDisplay", CreateImageDisplay},
    {"QRTTrain", CreateQRTTrain},
    {"GlowBlobs", CreateGlowBlobs},
    {"CubeFormers", CreateCubeFormers},
    {"Murrow22", CreateMurrow22},
    {"PzBoxes", CreatePzBoxes},
    {"PzGlowShapes", CreatePzGlowShapes},
    {"PzBalls", CreatePzBalls},
    {"HypnoTunnel", CreateHypnoTunnel},
    {"NerithText", CreateNerithText},
    {"Modulators", CreateModulators},
    {"Oscilloscope", CreateOscilloscope},
};

Creator CreatorOf(const std::string& name) {
  for (const SceneClass& c : kSceneClasses)
    if (name == c.name) return c.create;
  throw std::logic_error("no creation function for scene class " + name);
}

}  // namespace

// ---- pure rules ---------------------------------------------------------------------------

Letterbox ComputeLetterbox(int32_t width, int32_t height, float aspect) {
  Letterbox box;
  box.window_width = width;
  box.window_height = height == 0 ? 1 : height;
  if (static_cast<float>(width) / static_cast<float>(box.window_height) > aspect) {
    box.render_width = SaturatingCast<int32_t>(aspect * static_cast<float>(box.window_height));
    box.render_height = box.window_height;
  } else {
    box.render_width = width;
    box.render_height = SaturatingCast<int32_t>(static_cast<float>(width) / aspect);
  }
  // A window narrower or lower than the aspect allows would give a side of 0.
  box.render_width = std::max(box.render_width, 1);
  box.render_height = std::max(box.render_height, 1);
  box.viewport_x = (box.window_width - box.render_width) / 2;
  box.viewport_y = (box.window_height - box.render_height) / 2;
  return box;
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

const std::array<CommonTrack, 42>& CommonTracks() {
  static const std::array<CommonTrack, 42> tracks = {{
      {"ActiveScene1st", 0.0f},      {"ActiveScene2nd", -1.0f},    {"ActiveScene3rd", -1.0f},
      {"ActiveScene4th", -1.0f},     {"cameraEyeX", 15.0f},        {"cameraEyeY", 15.0f},
      {"cameraEyeZ", 15.0f},         {"cameraDstX", 0.0f},         {"cameraDstY", 0.0f},
      {"cameraDstZ", 0.0f},          {"cameraUpX", 0.0f},          {"cameraUpY", 1.0f},
      {"cameraUpZ", 0.0f},           {"cameraFoV", 45.0f},         {"cameraShake", 0.0f},
      {"cameraRoll", 0.0f},          {"cameraFocusEnable", 0.0f},  {"cameraFocusDebug", 0.0f},
      {"cameraFocusPoint", 0.2f},    {"cameraFocusRange", 0.1f},   {"cameraFocusFalloff", 2.0f},
      {"cameraFocusSamples", 35.0f}, {"cameraFocusScale", 1.0f},   {"lightX", 5.0f},
      {"lightY", 15.0f},             {"lightZ", 15.0f},            {"lightH", 1.0f},
      {"lightS", 1.0f},              {"lightL", 1.0f},             {"lightIntensity", 1.0f},
      {"lightRange", -1.0f},         {"lightAmbient", 1.0f},       {"lightExposure", 2.2f},
      {"lightIBL", 1.0f},            {"lightF0", 4.0f},            {"lightDrawSize", 0.1f},
      {"lightShadows", 0.0f},        {"sceneGlowSamples", 35.0f},  {"sceneGlowScale", 3.0f},
      {"sceneGlowIntensity", 1.0f},  {"sceneSkyBoxRot", 0.0f},     {"sceneSkyBoxHeight", 0.0f},
  }};
  return tracks;
}

std::vector<std::string> SceneSetClasses(int32_t production, const std::string& title) {
  switch (production) {
    case 0:
      return {"Gh22text", "Gh22StarSystem", "Gh22StarSystem", "Gh22PlanetRibbons", "Gh22StarSystem"};
    case 3:
      return {"PzGlowShapes", "PzBoxes", "NerithText"};
    case 4:
      return {"PzGlowShapes", "PzBoxes", "NerithText", "HypnoTunnel", "PzBalls"};
    case 5:
      return {"Murrow22", "PzGlowShapes", "PzBoxes", "Oscilloscope", "Modulators"};
    case 6:
      return {"CubeFormers"};
    case 7:
      return {"QRTTrain", "ImageDisplay", "UM20Text"};
    case 8:
      return {"Gh22text",         "Gh22NewLaunch",  "Gh22RivuzSeparation", "Gh22PlanetRibbons",
              "Gh22StarSystem",   "GreetSpinner",   "Gh22SpacePlankton",   "Gh22Probe5Solo",
              "Gh22Earth",        "Gh22FftPlanet"};
    case 9:
      return {"GlowBlobs", "GlowText"};
    case 10:
      return {"Convolve23", "Convolve23Text"};
    default:
      throw std::runtime_error("Unrecognized production " + title);
  }
}

// ---- construction and shut-down -------------------------------------------------------------

Scenes::Scenes() {
  SystemConfig& config = Config();
  _aspect = static_cast<float>(config.aspectW) / static_cast<float>(config.aspectH);
  _frame_count = 0;
  _dump_video = config.dumpVideo != 0;
  _dump_width = config.width;
  _dump_height = config.height;
  _avi_writer = std::make_unique<AVIWriter>();
  _model_cache = std::make_unique<ModelCache>();

  g_counter_period = 0.001;
  const int64_t frequency = platform::HighResFrequency();
  if (frequency > 0) {
    g_counter_period = 1.0 / static_cast<double>(frequency);
    g_counter_origin = platform::HighResCounter();
  }

  _debug_text = std::make_unique<Text>("data/common/fonts/digital-7__mono_.ttf", 0, 72);

  LogVerbose("=== Setting up common FBO ===");
  _common_fbo = std::make_unique<FBO>(512, 512, 1, 0);

  LogVerbose("=== Setting up composition buffers ===");
  _samples = config.aaSamples;
  _composition_fbos.push_back(std::make_unique<FBO>(512, 512, 5, _samples));
  _composition_fbos.push_back(std::make_unique<FBO>(512, 512, 5, 0));
  _composition_fbos.push_back(std::make_unique<FBO>(512, 512, 5, 0));
  LogVerbose("  Done setting up composition buffers");

  _music = std::make_unique<Music>();

  if (_dump_video) {
    platform::ShowCursor(true);
    const std::string video_name = fmt::format("{}.avi", config.title);
    _dump_fps = 30;
    _dump_audio_values = static_cast<int32_t>(
        static_cast<uint32_t>(_music->audio_format.channels) *
        static_cast<uint32_t>(_music->audio_format.samples_per_sec) / 30u);
    _avi_writer->init(video_name, 30.0f);
    if (!_avi_writer->open()) OX_EXITF("Failed to open video file {}", video_name);
    if (!_avi_writer->video_format_set) {
      _avi_writer->width = _dump_width;
      _avi_writer->height = _dump_height;
    }
    _dump_pixels.assign(DumpRowBytes(_dump_width) * static_cast<size_t>(std::max(_dump_height, 0)), 0);
    _avi_writer->audio_format = _music->audio_format;
    Log("Dumping to video file {}", video_name);
  }

  OpenCommonTracks();

  LogVerbose("=== Loading post processing effects ===");
  _effects = Effects::CreatePostProcEffects();
  Effects::OpenPostProcTracks(*_music, _effects);

  Reshape(config.width, config.height);

  LogVerbose("=== Loading Scenes ===");
  const uint64_t started = platform::MillisecondsSinceStart();
  LoadScenes();
  const uint64_t finished = platform::MillisecondsSinceStart();
  LogVerbose("=== Done loading {} scene(s) in {:.2f} seconds ===", _scenes.size(),
             static_cast<double>(finished - started) / 1000.0);
}

Scenes::~Scenes() {
  LogVerbose("Scenes destructor: destroying scenes");
  for (auto& scene : _scenes) scene.reset();
  _scenes.clear();

  LogVerbose("Video dumping cleanup");
  if (_dump_video) {
    _dump_pixels.clear();
    _dump_pixels.shrink_to_fit();
    _avi_writer->cleanup();
    Log("Finished AVI writing");
  }

  _music.reset();

  const double fps = _frame_time_sum > 0.0 ? _frame_count / _frame_time_sum : 0.0;
  LogVerbose("Average fps was: {:.2f}", fps);

  _avi_writer->cleanup();
  _avi_writer.reset();
  for (auto& effect : _effects) effect.reset();
  _effects.clear();
  _composition_fbos.clear();
  _common_fbo.reset();
  _debug_text.reset();
  // The model cache goes last: cached models may be held by nothing else any more.
  _model_cache.reset();
}

void Scenes::OpenCommonTracks() {
  for (const CommonTrack& track : CommonTracks())
    _music->open_sync_track(track.name, track.default_value, true);
}

void Scenes::LoadScenes() {
  const SystemConfig& config = Config();
  const std::vector<std::string> classes = SceneSetClasses(config.production, config.title);
  for (size_t i = 0; i < classes.size(); ++i) {
    const platform::LocalTime t = platform::LocalTimeNow();
    LogVerbose("   {:02}: {:32} ({:02}:{:02}:{:02}:{:03})", i, classes[i], t.hour, t.minute,
               t.second, t.millisecond);
    _scenes.push_back(CreatorOf(classes[i])());
    Scene& scene = *_scenes.back();
    scene._music = _music.get();
    scene._fbo = _common_fbo.get();
    scene._model_cache = _model_cache.get();
    scene._keyboard = &_keyboard;
    scene._frame_info = &_frame_info;
    scene._aspect = _aspect;
    ResetGLState();
    scene.Init();
    WarmUp(scene);
    scene.Reshape(_render_width, _render_height);
  }
}

void Scenes::WarmUp(Scene& scene) {
  // The software rasteriser compiles a shader variant for each combination of program,
  // texture kinds and framebuffer format at its first draw: up to half a second for a 3D
  // scene, which would show as a stall where the scene first appears. One frame into a
  // small buffer of the composition buffer's kind moves that into loading. The size is no
  // power of two, like the show's, and neither are the renderer's half- and quarter-size
  // glow buffers (power-of-two textures make variants of their own). What the scene
  // draws there is thrown away; the caller reshapes it to the real size afterwards.
  constexpr int kWidth = 120, kHeight = 52;
  FBO target(kWidth, kHeight, 5, _samples);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  target.bind(true);
  ResetGLState();
  scene.Reshape(kWidth, kHeight);
  scene.Draw();
  target.unbind();
  glPopAttrib();
}

void Scenes::Start() {
  const SystemConfig& config = Config();
  SeedRandom(static_cast<uint32_t>(platform::MillisecondsSinceStart()));

  // Loading-screen fade-out.
  const int32_t fade_ms = config.loadingFadeMs;
  if (fade_ms > 0) {
    const uint32_t end = static_cast<uint32_t>(platform::MillisecondsSinceStart() + static_cast<uint64_t>(fade_ms));
    const float inverse = 1.0f / static_cast<float>(fade_ms);
    for (;;) {
      const uint32_t now = static_cast<uint32_t>(platform::MillisecondsSinceStart());
      if (now >= end) break;
      UpdateLoadingScreen(std::max(static_cast<float>(end - now) * inverse, 0.0f), true);
    }
  }
  UpdateLoadingScreen(0.0f, true);

  SetDataFileInitFinished();

  _volume = config.volume;
  if (!_music->dummy) _music->set_volume(_volume);
  _music->start();

  // The song starts at beat 0 at the latest a moment after start; a clock that cannot get
  // there (a silent clock with a negative offset, a stalled stream) must not hang the show.
  const uint64_t wait_start = platform::MillisecondsSinceStart();
  while (_music->get_beat() < 0.0) {
    if (platform::MillisecondsSinceStart() - wait_start > kBeatZeroTimeoutMs) {
      Log("WARNING: the music did not reach beat 0 within {} ms (beat {:.3f}); starting anyway",
          kBeatZeroTimeoutMs, _music->get_beat());
      break;
    }
    // Let the silent clock advance; a playing stream moves by itself.
    if (_music->dummy) _music->update();
  }

  if (_dump_video) {
    _music->set_seconds(0.0);
    _music->toggle_pause();
  }

  // Pace frames ourselves when the driver would not (swap interval refused), except in a
  // dump, which renders as fast as it can.
  _pace_frames = !_dump_video && config.vsync != 0 && platform::SwapIntervalRefused();
  if (_pace_frames) {
    int rate = platform::DisplayRefreshRate();
    if (rate <= 0) rate = 60;
    _frame_period_ns = 1'000'000'000LL / rate;
    _next_swap_ns = NowNs();
    LogVerbose("Pacing frames to {} Hz", rate);
  }
}

void Scenes::Reshape(int width, int height) {
  _box = ComputeLetterbox(width, height, _aspect);
  _window_width = _box.window_width;
  _window_height = _box.window_height;
  _render_width = _box.render_width;
  _render_height = _box.render_height;
  _common_fbo->resize(_render_width, _render_height);
  for (auto& fbo : _composition_fbos) fbo->resize(_render_width, _render_height);
  if (static_cast<uint32_t>(_window_width) >= 2 && static_cast<uint32_t>(_window_height) >= 2)
    _debug_text->Reshape(_window_width, _window_height);
}

// ---- the frame ------------------------------------------------------------------------------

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

void Scenes::RunPostProcessing(double) {
  std::vector<float> order_values;
  order_values.reserve(_effects.size());
  for (const auto& effect : _effects) order_values.push_back(_music->get_sync_value("pp" + effect->name()));
  const std::vector<Effects::PostProcPass> passes =
      Effects::PlanPostProcChain(order_values, static_cast<int>(_composition_fbos.size()));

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
  averaged_frame_time = sum * 0.2;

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
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);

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
  Resolve();
  RunPostProcessing(0.0);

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

// ---- fixed GL state -------------------------------------------------------------------------

void ResetGLState() {
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLineWidth(1.0f);

  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

  // Texture enables are per unit; the ones that matter are unit 0's, whichever unit the
  // last drawer left active.
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_Q);

  // Only the texture matrix: scenes own their modelview and projection.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);

  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_COLOR_MATERIAL);

  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_DEPTH_TEST);

  glEnable(GL_LIGHT0);
  for (int i = 1; i < 8; ++i) glDisable(GL_LIGHT0 + i);

  glEnable(GL_MULTISAMPLE);
  glEnable(GL_NORMALIZE);

  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_CUBE_MAP);

  glClearDepth(1.0);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glShadeModel(GL_SMOOTH);

  glBindTexture(GL_TEXTURE_1D, 0);
  for (int i = 0; i < 8; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_FRAMEBUFFER_SRGB);
}
