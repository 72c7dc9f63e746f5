/*
 * Creates the main window and GL context from SystemConfig and writes the handles back into it.
 * MainLoop registers its client in g_client, runs one frame, then drains every pending message
 * through WindowProc until it sees the quit message. WindowProc forwards accepted resizes to the
 * registered client and implements mouse-look by warping the cursor to the window centre.
 * g_recentering carries state between two consecutive move messages.
 */
#include "system/os_window.h"

#include "system/system_config.h"
#include "util/gl_object_census.h"
#include "util/log.h"

namespace {

// Set only while MainLoop runs, so messages handled outside it reach no client.
FrameClient* g_client = nullptr;
// True from a warp to the centre until the move message that warp produces.
bool g_recentering = false;

}  // namespace

FrameClient* RegisteredFrameClient() { return g_client; }

void CreateAppWindow() {
  SystemConfig& config = Config();
  platform::WindowRequest request;
  request.title = config.title;
  request.width = config.width;
  request.height = config.height;
  request.fullscreen = config.fullscreen != 0;
  request.vsync = config.vsync != 0;

  platform::CreatedWindow created;
  switch (platform::CreateMainWindow(request, created)) {
    case platform::WindowError::None: break;
    case platform::WindowError::FullscreenMode: OX_EXIT("Failed to set fullscreen mode");
    case platform::WindowError::Window: OX_EXIT("Assert failed");
    case platform::WindowError::Context:
      OX_EXITF("Failed to create an OpenGL 4.5 compatibility context: {}",
               platform::LastVideoError());
  }
  config.hwnd = created.window;
  // Both fields receive the same window handle.
  config.hdc = created.window;
  config.hglrc = created.context;
  platform::HideCursorUntilHidden();
}

void WindowProc(const platform::Message& message) {
  SystemConfig& config = Config();
  switch (message.kind) {
    case platform::MessageKind::Size: {
      // Sizes arrive as 16-bit words; minimising reports tiny sizes that are ignored.
      const int width = message.width & 0xFFFF;
      const int height = message.height & 0xFFFF;
      // Config keeps the last accepted size, so a minimise never turns it into a tiny size.
      if (width > 16 && height > 16) {
        config.width = width;
        config.height = height;
        if (g_client) g_client->Reshape(width, height);
      }
      return;
    }
    case platform::MessageKind::Paint:
      return;  // frames come from the main loop
    case platform::MessageKind::KeyDown:
      if (message.escape) {
        LogVerbose("  Got VK_ESCAPE at {}:{}", __FILE__, __LINE__);
        // Only a quit message is posted here; MainLoop ends when it drains that message in a later
        // pass.
        platform::PostQuitMessage(0);
      }
      return;
    case platform::MessageKind::KeyUp:
    case platform::MessageKind::MouseButton:
    case platform::MessageKind::MouseWheel:
      return;
    case platform::MessageKind::MouseMove:
      if (!g_client) return;
      if (g_recentering) {
        // This move is the one our own jump to the centre caused.
        g_recentering = false;
        return;
      }
      // Each warp produces one move message of its own, which the flag causes to be skipped, so
      // only the user's movement away from the centre reaches the client.
      if (g_client->MouseLook()) {
        g_recentering = true;
        platform::WarpCursorInWindow(config.hwnd, config.width / 2, config.height / 2);
      }
      return;
    case platform::MessageKind::Close:
      // Closing the window ends the show the same way its destruction does.
      LogVerbose("Got unhandled message: {:#x}", message.raw_type);
      // The loop later finds the posted quit message and returns.
      platform::PostQuitMessage(0);
      return;
    case platform::MessageKind::Quit:
    case platform::MessageKind::None:
      return;
    case platform::MessageKind::Other:
      LogVerbose("Got unhandled message: {:#x}", message.raw_type);
      return;
  }
}

void MainLoop(FrameClient& client, const std::function<void()>& after_first_frame) {
  g_client = &client;
  // first is true only on the first iteration.
  for (bool first = true;; first = false) {
    client.Frame();
    // This runs after the first frame but before that frame's messages are drained.
    if (first && after_first_frame) after_first_frame();
    WriteGLObjectCensusWhenDue();
    platform::Message message;
    // Draining every queued message without waiting keeps frames running continuously when the
    // queue is empty.
    while (platform::PeekMessage(message)) {
      if (message.kind == platform::MessageKind::Quit) {
        LogVerbose("  Got WM_QUIT at {}:{}", __FILE__, __LINE__);
        // Cleared before returning, so RegisteredFrameClient yields null afterwards and later
        // messages reach no client.
        g_client = nullptr;
        LogVerbose("Main loop done");
        return;
      }
      WindowProc(message);
    }
  }
}
