// The player's window: creating it with its GL context, the handler of its messages,
// and the main loop that alternates one frame with draining the message queue.
#pragma once

#include <functional>

#include "platform/window.h"

// What the main loop drives: the scene manager, or until it exists, a frame that only
// clears the window.
class FrameClient {
 public:
  virtual ~FrameClient() = default;
  virtual void Frame() = 0;
  virtual void Reshape(int width, int height) = 0;
  virtual bool MouseLook() const { return false; }
};

// Creates the window and the GL context (current on return). Never returns on failure.
void CreateAppWindow();

// Handles one message for the main window, as the window procedure does.
void WindowProc(const platform::Message& message);

// Runs frames until the quit message; returns normally. `after_first_frame`, when given,
// runs once, after the first frame.
void MainLoop(FrameClient& client, const std::function<void()>& after_first_frame = {});

// The client registered by MainLoop, or null outside it.
FrameClient* RegisteredFrameClient();
