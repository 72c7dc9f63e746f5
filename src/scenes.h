// The scene manager: owns everything a production shows (its scenes, the music, the
// composition buffers, the post-processing effects, the model cache and, when dumping
// video, the AVI writer) and makes one frame per main-loop iteration. Also the fixed GL
// state every scene and effect starts from, and the small pure rules of the frame
// (letterboxing, layer selection, the dump's row size and audio slices).
// scenes.cpp builds, loads, starts and reshapes; scene_frame.cpp holds the frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenes/scene.h"
#include "util/music/track_table.h"
#include "system/avi_writer.h"
#include "system/os_window.h"
#include "util/frame_input.h"

class FBO;
class Music;
class Text;
class ModelCache;
namespace Effects {
class PostProc;
struct PostProcPass;
}

// ---- pure rules of the frame -------------------------------------------------------------

// Window size, letterboxed render size and the centred viewport it is shown in. The
// window height counts as 1 when 0; the render size is at least 1 x 1 even for windows
// far narrower or lower than the aspect allows, so nothing divides by a zero size.
struct Letterbox {
  int32_t window_width = 0, window_height = 1;
  int32_t render_width = 1, render_height = 1;
  int32_t viewport_x = 0, viewport_y = 0;
};
Letterbox ComputeLetterbox(int32_t width, int32_t height, float aspect);

// The window rectangles (x, y, width, height) outside the letterboxed picture: the bars
// below, above, left and right of it, only those with an area. With the picture they
// tile the window.
std::vector<std::array<int32_t, 4>> LetterboxBars(const Letterbox& box);

// The scene index an ActiveScene track value selects (truncated toward zero), or -1 when
// it selects nothing in a set of `scene_count` scenes.
int32_t LayerSceneIndex(float track_value, size_t scene_count);

// Bytes of one read-back row of a 24-bit frame: width x 3 rounded up to 4, as GL's default
// pack alignment and the AVI writer lay rows out.
size_t DumpRowBytes(int32_t width);

// The part of the decoded song (16-bit values, all channels interleaved) that belongs to
// dumped frame `frame`: `values_per_frame` values from frame x values_per_frame on, fewer
// for the last frame, none once the song is used up. `sample_frames` counts whole frames
// of all channels.
struct DumpAudioSlice {
  uint64_t first_value = 0;
  uint32_t values = 0;
  uint32_t sample_frames = 0;
};
DumpAudioSlice ComputeDumpAudioSlice(uint32_t values_per_frame, uint32_t frame,
                                     uint64_t total_values, uint32_t channels);

// The 42 tracks every production shares, in the order they are opened, with defaults.
const std::vector<TrackDefault>& CommonTracks();

// The class names of a production's scene set in set order (an index is what the
// ActiveScene tracks select); throws "Unrecognized production <title>" for other ids.
std::vector<std::string> SceneSetClasses(int32_t production, const std::string& title);

// ---- the manager ---------------------------------------------------------------------------

class Scenes final : public FrameClient {
 public:
  // Builds the whole production from the current system configuration.
  Scenes();
  ~Scenes() override;
  Scenes(const Scenes&) = delete;
  Scenes& operator=(const Scenes&) = delete;

  void OpenCommonTracks();
  // Fades the loading screen out, ends data-file initialisation, starts the music and
  // waits (with a time-out) for beat 0; when dumping video, rewinds and pauses.
  void Start();
  void Reshape(int width, int height) override;
  void Frame() override;
  void LoadScenes();
  // Draws a freshly loaded scene once, off screen, so that its first shown frame is fast.
  void WarmUp(Scene& scene);
  // Draws, small and off screen, each scene at the first moment the show selects it and
  // at the first moment of every other combination of its switch tracks' values
  // (Scene::SwitchTracks), two frames each. Leaves the music at 0.
  void RehearseScenes();
  // Runs, small and off screen, every post-processing chain that the show's tracks select,
  // so that the rasteriser has built its draw code before the show starts. Leaves the
  // music at 0.
  void Rehearse();
  bool MouseLook() const override { return _frame_info.mouse_look != 0; }

  // For tests and measurements.
  Music& music() { return *_music; }
  const std::vector<std::unique_ptr<Scene>>& scenes() const { return _scenes; }
  std::vector<std::unique_ptr<Scene>>& mutable_scenes() { return _scenes; }
  const Letterbox& letterbox() const { return _box; }
  FBO& composition_fbo(size_t i) { return *_composition_fbos.at(i); }
  FBO& common_fbo() { return *_common_fbo; }
  ModelCache& model_cache() { return *_model_cache; }
  uint32_t frame_count() const { return _frame_count; }
  bool quitting() const { return _quit_posted; }

 private:
  // The letterbox and the sizes for a window, without touching the buffers.
  void FitPicture(int width, int height);
  void DrawQuadOf(FBO& buffer);
  void Resolve();
  void CentredViewport();
  void ClearWindowOutsidePicture();
  void ProbeResolveOntoWindow();
  bool ResolveOntoWindow();
  void ResolveAndPostProcess();
  // The post-processing passes the tracks select now.
  std::vector<Effects::PostProcPass> CurrentPostProcChain() const;
  // Those passes from the resolved buffer 1 onto the window.
  void RunPostProcessing(const std::vector<Effects::PostProcPass>& passes);
  void DumpFrame();
  double CurrentBeat() const;
  // The process-wide frame clock's period and origin (construction).
  static void StartFrameClock();
  // Frame pacing when the driver does not wait for the display (Start).
  void StartFramePacing();

  std::vector<std::unique_ptr<Scene>> _scenes;
  KeyboardState _keyboard{};
  FrameInfo _frame_info{};
  std::unique_ptr<Text> _debug_text;
  int32_t _window_width = 0, _window_height = 1;
  int32_t _render_width = 1, _render_height = 1;
  float _aspect = 1.0f;
  std::unique_ptr<Music> _music;
  float _volume = 1.0f;
  std::unique_ptr<FBO> _common_fbo;
  // Shared by the scenes of the production; released after the scenes and effects.
  std::unique_ptr<ModelCache> _model_cache;
  int32_t _samples = 0;
  std::vector<std::unique_ptr<FBO>> _composition_fbos;
  std::vector<std::unique_ptr<Effects::PostProc>> _effects;
  uint32_t _frame_count = 0;
  bool _dump_video = false;
  std::unique_ptr<AVIWriter> _avi_writer;
  int32_t _dump_width = 0, _dump_height = 0;
  int32_t _dump_fps = 30;
  int32_t _dump_audio_values = 0;
  std::vector<unsigned char> _dump_pixels;

  Letterbox _box;
  bool _quit_posted = false;
  int _resolve_onto_window = -1;  // whether the window takes a resolve: -1 not tried yet
  // Frame pacing when the swap interval was refused: the earliest time of the next swap.
  bool _pace_frames = false;
  int64_t _frame_period_ns = 0;
  int64_t _next_swap_ns = 0;
  double _frame_time_sum = 0.0;  // for the average fps line
};
