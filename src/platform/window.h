// The window, its OpenGL context and the desktop services around it, on SDL2 (X11):
// display modes, fullscreen mode changes, the message queue, the cursor's display
// counter, the Escape key's state and message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace platform {

using WindowHandle = SDL_Window*;
using GLContextHandle = void*;

// True when OXTRELLE_UNATTENDED=1: dialogs and message boxes answer by themselves.
bool Unattended();

// ---- message boxes -------------------------------------------------------------
enum class MessageBoxButtons { Ok, OkCancel };
enum class MessageBoxIcon { None, Information, Question, Warning, Error };
enum class MessageBoxResult { Ok, Cancel };

// Modal box with no owner. Unattended, it logs caption and text and answers Ok.
// Closing the box counts as Cancel when it has a Cancel button.
MessageBoxResult MessageBox(const std::string& caption, const std::string& text,
                            MessageBoxButtons buttons,
                            MessageBoxIcon icon = MessageBoxIcon::None);

// ---- video and display modes --------------------------------------------------------
// Starts SDL's video subsystem on X11 once; later calls do nothing. False on failure.
bool InitVideo();
std::string LastVideoError();

struct DisplayMode {
  unsigned width = 0, height = 0;
  int bits_per_pixel = 0;
  int refresh_rate = 0;
};
// Every mode of the primary display, in the order the system reports them.
std::vector<DisplayMode> EnumerateDisplayModes();

// ---- the main window -------------------------------------------------------------------
struct WindowRequest {
  std::string title;
  int width = 640, height = 480;
  bool fullscreen = false;  // change the display mode to width x height and cover the screen
  bool vsync = true;
};

struct CreatedWindow {
  WindowHandle window = nullptr;
  GLContextHandle context = nullptr;
};

enum class WindowError { None, FullscreenMode, Window, Context };

// Creates the window with a double-buffered RGB context (24 depth bits, no stencil,
// compatibility profile), makes the context current and applies the swap interval
// (a refusal is logged, not fatal). On failure returns the kind of failure.
WindowError CreateMainWindow(const WindowRequest& request, CreatedWindow& out);
WindowHandle MainWindow();
// True when the driver refused the swap interval asked for: a swap then returns at once
// and the caller has to pace its frames itself.
bool SwapIntervalRefused();
// The refresh rate of the display the main window is on, in Hz; 0 when unknown.
int DisplayRefreshRate();
void SwapWindowBuffers(WindowHandle window);
void DeleteGLContext(GLContextHandle context);
void WindowClientSize(WindowHandle window, int& width, int& height);

// Leaves fullscreen (restoring the desktop's mode) and makes the main window an ordinary
// 640x480 window at (0, 0), shown and presented once. False when the mode could not be
// restored. Without a window it only reports success.
bool RestoreWindowForError();

// Restores the desktop mode and ends the process at once, without clean-up.
[[noreturn]] void QuickExit(int code);

// ---- cursor ---------------------------------------------------------------------------
// A display counter: the cursor shows while it is zero or more. Returns the new count.
int ShowCursor(bool show);
void ShowCursorUntilVisible();
void HideCursorUntilHidden();
void WarpCursorInWindow(WindowHandle window, int x, int y);

// ---- messages -------------------------------------------------------------------------
enum class MessageKind { None, Size, KeyDown, KeyUp, MouseMove, MouseButton, MouseWheel, Paint,
                         Close, Quit, Other };

struct Message {
  MessageKind kind = MessageKind::None;
  int width = 0, height = 0;  // Size
  int key = 0;                // KeyDown/KeyUp: SDL keycode
  bool escape = false;        // KeyDown/KeyUp of Escape
  int quit_code = 0;          // Quit
  uint32_t raw_type = 0;      // the underlying event type, for the log
};

// Takes the next message off the queue; false when the queue is empty.
bool PeekMessage(Message& message);
// Posts the quit message with an exit value.
void PostQuitMessage(int code);

// Whether Escape is down now or was pressed since the last call (which clears the latch).
bool EscapeDownOrPressed();

}  // namespace platform
