#include "util/data/loading_screen.h"

#include <GL/glew.h>

#include "platform/clock.h"
#include "platform/window.h"
#include "system/os_window.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen_layout.h"
#include "util/log.h"

namespace {

uint64_t g_next_draw_ms = 0;
int32_t g_progress_counter = 0;
int g_window_width = 0;
int g_window_height = 0;
float g_aspect = 21.0f / 9.0f;

}  // namespace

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

void ClearLoadingImage() {}

void UpdateLoadingScreen(float alpha, bool force) {
  if (DataFileInitFinished()) return;

  if (platform::EscapeDownOrPressed()) {
    LogVerbose("  VK_ESCAPE caught at {}:{}", __FILE__, __LINE__);
    platform::QuickExit(1);
  }

  const uint64_t now = platform::MillisecondsSinceStart();
  if (!force && now < g_next_draw_ms) return;
  g_next_draw_ms = now + 40;

  // Input queued meanwhile is dropped; size changes still reach the window, as they
  // would if the system had sent them.
  platform::Message message;
  while (platform::PeekMessage(message)) {
    if (message.kind == platform::MessageKind::Size) WindowProc(message);
    if (message.kind == platform::MessageKind::Paint) break;
  }

  const LoadingProgress progress = NextLoadingProgress(
      GetDataFileMode(), DataFileEntryCount(), DataFileUsedEntryCount(), g_progress_counter);

  SystemConfig* config = GetSystemConfig().get();
  if (!config || !config->hdc) return;  // nothing to draw on before the window exists

  const LoadingViewport v = ComputeLoadingViewport(g_window_width, g_window_height, g_aspect);
  glViewport(v.x, v.y, v.width, v.height);

  switch (config->loadingScreen) {
    case 0:
    case 1:
    case 2:
      // The three styles draw with the GL toolkit; until it is there the screen stays black.
      glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      (void)alpha;
      (void)progress;
      break;
    default:
      OX_EXIT("Unknown loading screen");
  }
  platform::SwapWindowBuffers(config->hdc);
}
