#include "scenes.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include "effects/postproc.h"
#include "objects3d/model_cache.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "scenes/scene_classes.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/fbo/fbo.h"
#include "util/gl_resources.h"
#include "util/gl_state.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/random.h"
#include "util/rehearsal.h"
#include "util/saturate.h"
#include "util/text/text.h"

namespace {

// How long Start waits for the music to reach beat 0 before it goes on regardless.
constexpr uint64_t kBeatZeroTimeoutMs = 5000;

// The size of the off-screen warm-up of the scenes and of the rehearsal of the
// post-processing chains: small, since the rasteriser's draw code does not depend on the
// size, and no power of two either way, like the show's (power-of-two buffers make
// variants of their own).
constexpr int32_t kRehearsalWidth = 120, kRehearsalHeight = 52;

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

// The sampling parameters of every texture alive, put back as they were when it goes,
// where they changed. Drawing leaves its own sampling on what it binds (a 3D material
// takes the text-mode screen's picture with isotropic filtering and keeps it so), and
// frames drawn at loading must not leave that to frames of the show that come before the
// drawer's first one.
class KeepTextureSampling {
 public:
  KeepTextureSampling() {
    // Names are looked for up to the first long run of unused ones.
    for (GLuint id = 1, misses = 0; misses < 4096; ++id) {
      if (!glIsTexture(id)) {
        ++misses;
        continue;
      }
      misses = 0;
      _kept.push_back(Read(id));
    }
  }
  ~KeepTextureSampling() {
    for (const Sampling& before : _kept) {
      if (!glIsTexture(before.id)) continue;
      const Sampling now = Read(before.id);
      for (size_t i = 0; i < kNames.size(); ++i)
        if (now.values[i] != before.values[i]) glTextureParameterf(before.id, kNames[i], before.values[i]);
    }
  }
  KeepTextureSampling(const KeepTextureSampling&) = delete;
  KeepTextureSampling& operator=(const KeepTextureSampling&) = delete;

 private:
  static constexpr std::array<GLenum, 6> kNames = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                                                   GL_TEXTURE_WRAP_S,     GL_TEXTURE_WRAP_T,
                                                   GL_TEXTURE_WRAP_R,     GL_TEXTURE_MAX_ANISOTROPY_EXT};
  struct Sampling {
    GLuint id = 0;
    std::array<GLfloat, kNames.size()> values{};
  };
  static Sampling Read(GLuint id) {
    Sampling s;
    s.id = id;
    const bool anisotropy = GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic;
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (kNames[i] == GL_TEXTURE_MAX_ANISOTROPY_EXT && !anisotropy) continue;
      glGetTextureParameterfv(id, kNames[i], &s.values[i]);
    }
    return s;
  }
  std::vector<Sampling> _kept;
};

// The moments (seconds) of the middle of each sync row of the show, in order; a silent
// clock's show is cut at 100000 rows.
std::vector<double> RowMoments(const Music& music) {
  const double rows_per_second = music.rows_per_beat * music.tempo / 60.0;
  const double row_offset = music.rows_per_beat * music.offset;
  constexpr double kMaxRows = 100000.0;
  const double rows = std::min(music.get_length_beats() * music.rows_per_beat, kMaxRows);
  std::vector<double> moments;
  for (double row = 0.0; row < rows; row += 1.0) {
    // The middle of the row, so that rounding the position cannot land in the one before.
    const double seconds = (row + 0.5 - row_offset) / rows_per_second;
    if (seconds >= 0.0) moments.push_back(seconds);
  }
  return moments;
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

const std::vector<TrackDefault>& CommonTracks() {
  static const std::vector<TrackDefault> tracks = {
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
  };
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

  StartFrameClock();

  _debug_text = std::make_unique<Text>("data/common/fonts/digital-7__mono_.ttf", 0, 72);

  // The buffers start at the rehearsal's size and take the picture's size once, when the
  // rehearsal is over: the driver clears every new storage, a pass over tens of MB at the
  // picture's size.
  LogVerbose("=== Setting up common FBO ===");
  _common_fbo = std::make_unique<FBO>(kRehearsalWidth, kRehearsalHeight, 1, 0);

  LogVerbose("=== Setting up composition buffers ===");
  _samples = config.aaSamples;
  _composition_fbos.push_back(std::make_unique<FBO>(kRehearsalWidth, kRehearsalHeight, 5, _samples));
  _composition_fbos.push_back(std::make_unique<FBO>(kRehearsalWidth, kRehearsalHeight, 5, 0));
  _composition_fbos.push_back(std::make_unique<FBO>(kRehearsalWidth, kRehearsalHeight, 5, 0));
  LogVerbose("  Done setting up composition buffers");

  // The song decodes on another thread while the scenes load; what needs it waits.
  _music = std::make_unique<Music>(Music::SongLoad::Background);

  if (_dump_video) {
    _music->await_song();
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

  // The scenes take the picture's size while they load; the buffers stay small until the
  // rehearsal has run (without one, until here).
  FitPicture(config.width, config.height);

  LogVerbose("=== Loading Scenes ===");
  const uint64_t started = platform::MillisecondsSinceStart();
  LoadScenes();
  Reshape(config.width, config.height);
  _music->await_song();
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
  OpenTrackTable(*_music, "", CommonTracks());
}

void Scenes::LoadScenes() {
  const SystemConfig& config = Config();
  // With the sync-track editor attached the tracks are the editor's to change and nothing
  // of the show is known ahead.
  const bool rehearse = config.syncClient == 0;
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
    // A rehearsed scene stays at the rehearsal's size until the rehearsal is over: a
    // scene's buffers at the picture's size made here would be dropped by the rehearsal's
    // own reshape and made again after it.
    if (!rehearse) scene.Reshape(_render_width, _render_height);
  }
  if (rehearse) {
    RehearseScenes();
    Rehearse();
  }
}

void Scenes::WarmUp(Scene& scene) {
  // The software rasteriser compiles a shader variant for each combination of program,
  // texture kinds and framebuffer format at its first draw: up to half a second for a 3D
  // scene, which would show as a stall where the scene first appears. One frame into a
  // small buffer of the composition buffer's kind moves that into loading. The size is no
  // power of two, like the show's, and neither are the renderer's half- and quarter-size
  // glow buffers (power-of-two textures make variants of their own). What the scene
  // draws there is thrown away (a sketch: its meshes draw a few vertices); the caller
  // reshapes it to the real size afterwards.
  FBO target(kRehearsalWidth, kRehearsalHeight, 5, _samples);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  target.bind(true);
  ResetGLState();
  scene.Reshape(kRehearsalWidth, kRehearsalHeight);
  {
    const SketchDraws sketch;
    scene.Draw();
  }
  target.unbind();
  glPopAttrib();
}

void Scenes::RehearseScenes() {
  // The warm-up draws a scene at the song's start, where its tracks may not show what the
  // show selects it for, and a scene whose tracks later switch on parts of its picture (a
  // 3D stage behind a text-mode screen, shadows, a laser) builds the draw code of those
  // parts at the first frame that shows them: up to seconds of the rasteriser's compiler
  // on the main thread in the middle of the show, and again at the frame after, which draws
  // with what the first one left (the glow picture, the monitor's texture). So each scene
  // is drawn here, two frames, at the first row that selects it and at the first row of
  // every other combination of its switch tracks' values and the switch beats it passed.
  std::vector<std::vector<std::string>> switches;
  std::vector<std::vector<double>> switch_beats;
  for (const auto& scene : _scenes) {
    switches.push_back(scene->SwitchTracks());
    switch_beats.push_back(scene->SwitchBeats());
  }
  static const char* const kLayerTracks[4] = {"ActiveScene1st", "ActiveScene2nd",
                                              "ActiveScene3rd", "ActiveScene4th"};
  std::set<std::pair<int32_t, std::vector<float>>> seen;
  std::vector<std::pair<int32_t, double>> firsts;  // scene, seconds
  for (double seconds : RowMoments(*_music)) {
    _music->set_seconds(seconds);
    for (const char* layer : kLayerTracks) {
      const int32_t index = LayerSceneIndex(_music->get_sync_value(layer), _scenes.size());
      if (index < 0) continue;
      std::vector<float> values;
      for (const std::string& track : switches[static_cast<size_t>(index)])
        values.push_back(_music->get_sync_value(track));
      const std::vector<double>& beats = switch_beats[static_cast<size_t>(index)];
      values.push_back(static_cast<float>(
          std::count_if(beats.begin(), beats.end(), [&](double b) { return b <= _music->get_beat(); })));
      if (seen.emplace(index, std::move(values)).second) firsts.emplace_back(index, seconds);
    }
  }
  if (!firsts.empty()) {
    const KeepTextureSampling keep_sampling;
    const RehearsalFrames rehearsal;
    FBO target(kRehearsalWidth, kRehearsalHeight, 5, _samples);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    std::set<int32_t> rehearsed;
    for (const auto& [index, seconds] : firsts) {
      _music->set_seconds(seconds);
      Scene& scene = *_scenes[static_cast<size_t>(index)];
      if (rehearsed.insert(index).second) scene.Reshape(kRehearsalWidth, kRehearsalHeight);
      for (int frame = 0; frame < 2; ++frame) {
        target.bind(true);
        ResetGLState();
        scene.Draw();
        target.unbind();
      }
    }
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // Every scene takes the picture's size once, here: a scene's buffers are cleared anew at
  // every size they take.
  for (const auto& scene : _scenes) scene->Reshape(_render_width, _render_height);
  LogVerbose("  Rehearsed {} combinations of scene switches", firsts.size());
  _music->set_seconds(0.0);
}

void Scenes::Rehearse() {
  // Every post-processing chain the show's tracks select, in the order they first appear,
  // each run once at the first row that selects it. The scenes are not drawn again: what
  // they keep from frame to frame stays as the warm-up left it.
  std::set<std::vector<int32_t>> seen;
  std::vector<double> firsts;  // seconds
  for (double seconds : RowMoments(*_music)) {
    _music->set_seconds(seconds);
    std::vector<int32_t> chain;
    for (const Effects::PostProcPass& pass : CurrentPostProcChain()) chain.push_back(pass.effect);
    if (seen.insert(std::move(chain)).second) firsts.push_back(seconds);
  }

  const int32_t window_width = _window_width, window_height = _window_height;
  Reshape(kRehearsalWidth, kRehearsalHeight);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  for (double seconds : firsts) {
    _music->set_seconds(seconds);
    Resolve();
    RunPostProcessing(CurrentPostProcChain());
  }
  glPopAttrib();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  LogVerbose("  Rehearsed {} post-processing chains", firsts.size());

  _music->set_seconds(0.0);
  Reshape(window_width, window_height);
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

  StartFramePacing();
}

void Scenes::FitPicture(int width, int height) {
  _box = ComputeLetterbox(width, height, _aspect);
  _window_width = _box.window_width;
  _window_height = _box.window_height;
  _render_width = _box.render_width;
  _render_height = _box.render_height;
}

void Scenes::Reshape(int width, int height) {
  FitPicture(width, height);
  _common_fbo->resize(_render_width, _render_height);
  for (auto& fbo : _composition_fbos) fbo->resize(_render_width, _render_height);
  if (static_cast<uint32_t>(_window_width) >= 2 && static_cast<uint32_t>(_window_height) >= 2)
    _debug_text->Reshape(_window_width, _window_height);
}

