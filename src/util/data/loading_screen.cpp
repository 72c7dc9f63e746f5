/*
 * Draws a loading-screen frame while data files initialise, in one of three styles picked by the
 * system config: a progress bar under an optional image, a glow, or an ASCII shade bar rendered
 * through a framebuffer. UpdateLoadingScreen drives each frame. It throttles frames, handles
 * Escape and size messages, and advances progress through NextLoadingProgress. It then letterboxes
 * the viewport from the values given to SetLoadingScreenWindow, draws the chosen style and swaps
 * buffers. GL programs and buffers live in static SharedGLObject holders that are built on the
 * first draw.
 */
#include "util/data/loading_screen.h"

#include <GL/glew.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "platform/clock.h"
#include "platform/window.h"
#include "system/os_window.h"
#include "system/system_config.h"
#include "util/ascii/asciiengine.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen_layout.h"
#include "util/easydraw/easydraw.h"
#include "util/easydraw/easydrawcustom.h"
#include "util/fbo/fbo.h"
#include "util/gl_resources.h"
#include "util/log.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderconstructor.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"

namespace {

// Earliest time, in milliseconds since start, at which an unforced update may draw again; 0 lets
// the first call draw.
uint64_t g_next_draw_ms = 0;
int32_t g_progress_counter = 0;
// Set only through SetLoadingScreenWindow; until then the size is 0 x 0, which
// ComputeLoadingViewport turns into an empty viewport.
int g_window_width = 0;
int g_window_height = 0;
float g_aspect = 21.0f / 9.0f;

// Maps x and y in [0, 1] onto the viewport, z in [-1, 1].
constexpr float kLoadingOrtho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, -0.0f, 1};

// The loading image lives until start-up empties the slot, before the context goes.
// Should that not happen, the shared-GL registry releases it with the other shared
// objects; if neither ran before the process ends, the texture is left to the system
// rather than deleted without a context.
struct LoadingImageSlot {
  // Held behind a unique_ptr so that the destructor can leak the shared_ptr holder instead of
  // destroying it; releaseId is nonzero only while a release callback is registered.
  std::unique_ptr<std::shared_ptr<Texture>> image = std::make_unique<std::shared_ptr<Texture>>();
  GLReleaseId releaseId = 0;
  ~LoadingImageSlot() {
    // Releasing the holder keeps the Texture's destructor from running at exit; an empty holder is
    // freed normally.
    if (*image) static_cast<void>(image.release());
  }
};

LoadingImageSlot& Slot() {
  static LoadingImageSlot* slot = [] {
    EnsureGLReleaseRegistry();  // so that the registry outlives the slot
    static LoadingImageSlot s;
    return &s;
  }();
  return *slot;
}

// How far along the bar and the glow are, 0 to 1. Nothing loaded of nothing counts as
// not started rather than as a division by zero.
float ProgressFraction(int32_t progress, int32_t total) {
  // Example: progress 3 of 4 gives 0.75; a negative progress gives 0, and progress 5 of 4 is
  // capped at 1.
  if (total <= 0 || progress <= 0) return 0.0f;
  if (progress >= total) return 1.0f;
  return static_cast<float>(progress) / static_cast<float>(total);
}

// Appends four corners, counter-clockwise from (x0, y0), as eight floats for one GL_QUADS quad.
void AddRectangle(std::vector<float>& corners, float x0, float y0, float x1, float y1) {
  corners.insert(corners.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
}

// Fragment brightness falls with distance from (0.1, 0.1), and the brightest band sits at radius
// Progress * 0.5. At Progress 0.07 (a full load), a fragment at (0.5, 0.5) is about 0.531 from
// that band and gets 0.07 / 0.955, about 0.073. At Progress 0, everything is black.
std::unique_ptr<ShaderProgram> MakeCirclesProgram() {
  auto c = std::make_shared<ShaderConstructor>("CirclesLoadingScreenShader", 420);
  c->AddVertexGlobals("uniform mat4 ProjectionMatrix;");
  c->AddVertexGlobals("out vec2 FragPosition;");
  c->AddVertexGlobals(fmt::format("layout (location = {}) in vec2 Position;",
                                  static_cast<int>(VertexAttribPosition)));
  // Through kLoadingOrtho only positions 0 to 1 of the full-screen quad land in the viewport, so
  // the visible FragPosition runs 0 to 1.
  c->AddVertexBody("\tFragPosition = Position;");
  c->AddVertexBody("\tgl_Position = ProjectionMatrix * vec4( Position, 0.0, 1.0 );");
  c->AddFragmentGlobals("uniform vec4 Color;");
  c->AddFragmentGlobals("uniform float Progress;");
  c->AddFragmentGlobals("out vec4 FragColor;");
  c->AddFragmentGlobals("in vec2 FragPosition;");
  c->AddFragmentBody("float intensity = 0.0;");
  c->AddFragmentBody(
      "float distance = sqrt( pow( 0.1 - FragPosition.x, 2 ) + pow( 0.1 - FragPosition.y, 2 ) );");
  c->AddFragmentBody("distance -= Progress * 0.5;");
  c->AddFragmentBody("intensity += Progress / ( distance * 1.8 );");
  c->AddFragmentBody("\tFragColor = Color * intensity;");
  return std::make_unique<ShaderProgram>(c);
}

}  // namespace

// Example: 1920 x 1080 at 21/9 is not wider than the aspect (1.78 against 2.33), so the width
// stays 1920, the height becomes 822 and y is (1080 - 822) / 2 = 129. A zero height counts as 1 to
// avoid dividing by zero.
LoadingViewport ComputeLoadingViewport(int window_width, int window_height, float aspect) {
  const int W = window_width;
  const int H = window_height == 0 ? 1 : window_height;
  LoadingViewport v{};
  if (static_cast<float>(W) / static_cast<float>(H) > aspect) {
    v.width = static_cast<int>(static_cast<float>(H) * aspect);
    v.height = H;
  } else {
    v.width = W;
    v.height = static_cast<int>(static_cast<float>(W) / aspect);
  }
  v.x = (W - v.width) / 2;
  v.y = (H - v.height) / 2;
  return v;
}

LoadingProgress NextLoadingProgress(int32_t mode, size_t entries, size_t used, int32_t& counter) {
  // Read mode stores the used-entry count in counter and reports it out of all entries. Other
  // modes step counter by one and wrap it, so 499 becomes 0, against a fixed total of 500.
  if (mode == DataFileModeRead) {
    counter = static_cast<int32_t>(used);
    return {counter, static_cast<int32_t>(entries)};
  }
  counter = (counter + 1) % 500;
  return {counter, 500};
}

void SetLoadingScreenWindow(int width, int height, float aspect) {
  g_window_width = width;
  g_window_height = height;
  g_aspect = aspect;
}

void SetLoadingImage(std::shared_ptr<Texture> image) {
  LoadingImageSlot& slot = Slot();
  *slot.image = std::move(image);
  // A callback is registered only for the first non-empty image, and replacing one image by
  // another keeps it. The callback empties the slot and zeroes the id so that a later image
  // registers again. Clearing the slot unregisters it.
  if (*slot.image && slot.releaseId == 0) {
    slot.releaseId = RegisterGLRelease([] {
      Slot().releaseId = 0;
      Slot().image->reset();
    });
  } else if (!*slot.image && slot.releaseId != 0) {
    UnregisterGLRelease(slot.releaseId);
    slot.releaseId = 0;
  }
}

void ClearLoadingImage() { SetLoadingImage(nullptr); }

// Returns a shared_ptr copy, so the caller keeps the texture alive after the slot is cleared.
std::shared_ptr<Texture> LoadingImage() { return *Slot().image; }

// Draws the image, if any, over 0.25 to 0.75 of the viewport each way, with a bar outline below it
// that is filled in proportion to progress. Everything is grey, scaled by the fade factor.
void DrawProgressBarLoadingScreen(float alpha, int32_t progress, int32_t total) {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);

  static SharedGLObject<ShaderProgram> bar_program;
  static SharedGLObject<ShaderProgram> image_program;
  static SharedGLObject<VertexAttributeSet> rectangles;
  const ShaderProgram& bar = bar_program.Get(
      [] { return std::make_unique<ShaderProgram>(DefaultColor2DConstructor("ProgressBar")); });
  const ShaderProgram& textured = image_program.Get([] {
    return std::make_unique<ShaderProgram>(DefaultTexture2DColorConstructor("ProgressBarTexture"));
  });

  // The fade-out darkens the screen only once more than half is loaded.
  const float c = progress > total / 2 ? alpha : 1.0f;

  const std::shared_ptr<Texture> image = *Slot().image;
  if (image && image->id != 0) {
    textured.Use();
    textured.SetUniformVec4("Color", c, c, c, c);
    textured.SetUniformMat4("ProjectionMatrix", kLoadingOrtho);
    textured.SetUniformInt("Texture", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image->id);
    const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    DrawQuad(0.25f, 0.25f, 0.5f, 0.5f);
    if (depth_test) glEnable(GL_DEPTH_TEST);
  }

  bar.Use();
  bar.SetUniformVec4("Color", 0.75f * c, 0.75f * c, 0.75f * c, 0.75f * c);
  bar.SetUniformMat4("ProjectionMatrix", kLoadingOrtho);

  // Scaled by the aspect so that the horizontal and vertical edges are equally thick.
  const float g = 0.002f * g_aspect;
  // Example: progress 3 of 4 gives fill_end 0.28 + 0.44 * 0.75 = 0.61.
  const float fill_end = 0.28f + 0.44f * ProgressFraction(progress, total);
  std::vector<float> corners;
  corners.reserve(40);
  AddRectangle(corners, 0.28f, 0.37f - g, 0.72f, 0.37f);  // top edge
  AddRectangle(corners, 0.28f, 0.35f, 0.72f, 0.35f + g);  // bottom edge
  AddRectangle(corners, 0.278f, 0.35f, 0.28f, 0.37f);     // left edge
  AddRectangle(corners, 0.72f, 0.35f, 0.722f, 0.37f);     // right edge
  AddRectangle(corners, 0.28f, 0.35f, fill_end, 0.37f);   // fill
  // Five rectangles of four corners each, so 40 floats and 20 indices.
  static constexpr uint32_t kIndices[20] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                            10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  VertexAttributeSet& set = rectangles.Get([] { return std::make_unique<VertexAttributeSet>(); });
  set.SetAttribute(VertexAttribPosition, 2, static_cast<uint32_t>(corners.size()), corners.data(), 0);
  set.SetIndices(20, kIndices);
  set.Draw(GL_QUADS);
}

// Additive blending (GL_SRC_ALPHA, GL_ONE) over black; the shader gets the progress fraction times
// 0.07.
void DrawCirclesLoadingScreen(float alpha, int32_t progress, int32_t total) {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);

  static SharedGLObject<ShaderProgram> circles;
  const ShaderProgram& program = circles.Get(MakeCirclesProgram);
  program.Use();
  program.SetUniformVec4("Color", alpha, alpha, alpha, alpha);
  program.SetUniformFloat("Progress", ProgressFraction(progress, total) * 0.07f);
  program.SetUniformMat4("ProjectionMatrix", kLoadingOrtho);
  DrawFullScreenQuad();
}

void DrawAsciiLoadingScreen(int vw, int vh, int32_t progress, int32_t total) {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);

  static SharedGLObject<AsciiEngine> ascii_engine;
  static SharedGLObject<FBO> loading_target;
  static SharedGLObject<ShaderProgram> scene_program;
  AsciiEngine& engine = ascii_engine.Get([] { return std::make_unique<AsciiEngine>(); });

  // The widest 4:3 rectangle that fits, centred.
  int width, height;
  // Example: 1920 x 822 gives 1096 x 822 at x 412. A zero height takes the else branch, with
  // height 0.75 x width.
  if (vh > 0 && static_cast<float>(vw) / static_cast<float>(vh) > 4.0f / 3.0f) {
    width = static_cast<int>(static_cast<float>(vh) * 4.0f / 3.0f);
    height = vh;
  } else {
    width = vw;
    height = static_cast<int>(static_cast<float>(vw) * 0.75f);
  }
  engine._viewport[0] = (vw - width) / 2;
  engine._viewport[1] = (vh - height) / 2;
  engine._viewport[2] = width;
  engine._viewport[3] = height;

  // Light, medium and dark shade in three rows; nothing clears them, so the bar only grows.
  const int64_t columns =
      total == 0 ? 1 : static_cast<int64_t>(progress) * 3 / static_cast<int64_t>(total) + 1;
  // Fills rows 44 to 46 from column 0. columns is 1 with no progress and 4 when progress equals
  // total, capped at kColumns.
  for (int64_t c = 0; c < std::min<int64_t>(columns, AsciiEngine::kColumns); ++c) {
    for (int row = 0; row < 3; ++row) {
      engine._screen[AsciiEngine::kCharacter][44 + row][c] = static_cast<uint8_t>(176 + row);
      engine._screen[AsciiEngine::kForeground][44 + row][c] = 15;
      engine._screen[AsciiEngine::kBackground][44 + row][c] = 0;
    }
  }

  // Sized once, by the first call; a framebuffer needs at least one pixel each way.
  FBO& target = loading_target.Get([vw, vh] {
    return std::make_unique<FBO>(std::max(vw, 1), std::max(vh, 1), 5, 0);
  });
  // The engine renders into the framebuffer, whose texture the quad below then stretches over the
  // whole viewport.
  target.bind(true);
  engine.Render(true);
  target.unbind();

  const ShaderProgram& program = scene_program.Get(
      [] { return std::make_unique<ShaderProgram>(DefaultTexture2DConstructor("SceneManager")); });
  program.Use();
  program.SetUniformMat4("ProjectionMatrix", kLoadingOrtho);
  program.SetUniformInt("Texture", 0);
  target.bind_texture(0);
  const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
  if (depth_test) glEnable(GL_DEPTH_TEST);
}

void RedrawLoadingScreenAfterEachLoad() {
  // Unforced, so file loads less than 40 ms apart share one frame.
  SetDataFileProgressHook([] { UpdateLoadingScreen(1.0f, false); });
}

void UpdateLoadingScreen(float alpha, bool force) {
  if (DataFileInitFinished()) return;

  // Checked before the throttle, so Escape is seen even on calls that draw nothing.
  if (platform::EscapeDownOrPressed()) {
    LogVerbose("  VK_ESCAPE caught at {}:{}", __FILE__, __LINE__);
    platform::QuickExit(1);
  }

  const uint64_t now = platform::MillisecondsSinceStart();
  if (!force && now < g_next_draw_ms) return;
  // Set before the window check, so a call that returns without a window still delays the next
  // unforced try by 40 ms.
  g_next_draw_ms = now + 40;

  // Input queued meanwhile is dropped; size changes still reach the window, as they
  // would if the system had sent them.
  platform::Message message;
  while (platform::PeekMessage(message)) {
    if (message.kind == platform::MessageKind::Size) WindowProc(message);
    // Stops at the first Paint message; anything after it is not looked at in this call.
    if (message.kind == platform::MessageKind::Paint) break;
  }

  // Advanced before the window check, so the counter steps even when nothing is drawn.
  const LoadingProgress progress = NextLoadingProgress(
      GetDataFileMode(), DataFileEntryCount(), DataFileUsedEntryCount(), g_progress_counter);

  SystemConfig* config = GetSystemConfig().get();
  if (!config || !config->hdc) return;  // nothing to draw on before the window exists

  const LoadingViewport v = ComputeLoadingViewport(g_window_width, g_window_height, g_aspect);
  glViewport(v.x, v.y, v.width, v.height);

  switch (config->loadingScreen) {
    case 0:
      DrawProgressBarLoadingScreen(alpha, progress.progress, progress.total);
      break;
    case 1:
      DrawAsciiLoadingScreen(v.width, v.height, progress.progress, progress.total);
      break;
    case 2:
      DrawCirclesLoadingScreen(alpha, progress.progress, progress.total);
      break;
    default:
      OX_EXIT("Unknown loading screen");
  }
  platform::SwapWindowBuffers(config->hdc);
}
