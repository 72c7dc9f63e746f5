/*
 * Wraps SDL2 for the program's one main window: starting video on X11, listing modes, creating an
 * OpenGL 4.5 compatibility window, and turning SDL events into Message values. Module-level
 * globals hold the created window, whether fullscreen is active, a cursor show count and an Escape
 * latch, so every function acts on the window that CreateMainWindow published. A custom quit event
 * type is registered once; PostQuitMessage pushes it and PeekMessage recognises it. Message boxes
 * go to GTK, or only to the log when running unattended or without a display.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/message_box_gtk.h"
#include "util/log.h"

namespace platform {

namespace {

// Set only after CreateMainWindow has completed every step; the other functions check it for null.
SDL_Window* g_main_window = nullptr;
// Decides whether QuickExit and RestoreWindowForError must hand the display mode back to the
// desktop.
bool g_fullscreen = false;
// Starts at 0, which is visible. Two hides and one show leave -1, so the cursor is still hidden.
int g_cursor_count = 0;          // shows while >= 0
bool g_escape_latch = false;     // Escape pressed since the last EscapeDownOrPressed
Uint32 g_quit_event = 0;         // registered event type of the quit message
bool g_swap_interval_refused = false;

// The software GL driver takes and returns megabytes of working memory on every large
// draw. With the C library's defaults each such block is mapped and unmapped, or the
// heap is trimmed and grown again, and every frame pays the page faults of fresh memory
// (half the frame time of a scene with tens of thousands of instances). Keeping freed
// memory in the process up to these sizes removes that; the peak use stays the same.
void KeepFreedHeap() {
  // Blocks of up to 32 MiB come from the heap instead of their own mappings, and the heap is
  // trimmed only when more than 256 MiB at its top is free.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

// Registered lazily, but InitVideo calls this so the type exists before any event is read.
Uint32 QuitEventType() {
  if (g_quit_event == 0) {
    g_quit_event = SDL_RegisterEvents(1);
  }
  return g_quit_event;
}

}  // namespace

bool Unattended() {
  const char* v = std::getenv("OXTRELLE_UNATTENDED");
  // Only the exact value "1" counts; anything else, such as "true", means a person is present.
  return v && std::strcmp(v, "1") == 0;
}

MessageBoxResult MessageBox(const std::string& caption, const std::string& text,
                            MessageBoxButtons buttons, MessageBoxIcon icon) {
  if (Unattended()) {
    LogWriteLine("[message box] " + caption + ": " + text);
    // Ok is returned whatever buttons were asked for, because nobody can answer.
    return MessageBoxResult::Ok;
  }
  std::optional<MessageBoxResult> answer = ShowGtkMessageBox(caption, text, buttons, icon);
  if (!answer) {
    // No way to show the box (no display): the text is in the log; take the default.
    LogWriteLine("[message box, not shown] " + caption + ": " + text);
    return MessageBoxResult::Ok;
  }
  return *answer;
}

bool InitVideo() {
  // Hints are applied only on the first successful call; later calls return at once.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // GLEW is built for GLX, so the window must live on X11.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // Keeps a fullscreen window from minimising when focus moves elsewhere. The signal hint lets SDL
  // install its handlers, which turn SIGINT and SIGTERM into SDL_QUIT.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  QuitEventType();
  return true;
}

std::string LastVideoError() { return SDL_GetError(); }

std::vector<DisplayMode> EnumerateDisplayModes() {
  std::vector<DisplayMode> modes;
  if (!InitVideo()) return modes;
  // Only display 0 is listed. A negative count skips the loop, and the first mode that cannot be
  // read ends it.
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(0, i, &m) != 0) break;
    modes.push_back({static_cast<unsigned>(m.w), static_cast<unsigned>(m.h),
                     static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
  }
  return modes;
}

WindowError CreateMainWindow(const WindowRequest& request, CreatedWindow& out) {
  if (!InitVideo()) return WindowError::Window;

  // These attributes must be set before the window and its context are created: 8-bit colour with
  // no alpha, 24-bit depth, no stencil.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  // The fullscreen flag set replaces the windowed one, so that window is not resizable.
  if (request.fullscreen) flags = SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
  // The window is created hidden, so nothing appears before the context exists and the display
  // mode is settled.
  SDL_Window* window = SDL_CreateWindow(request.title.c_str(), 0, 0, request.width, request.height,
                                        flags | SDL_WINDOW_HIDDEN);
  if (!window) return WindowError::Window;

  if (request.fullscreen) {
    SDL_DisplayMode want{};
    want.w = request.width;
    want.h = request.height;
    want.format = SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode closest{};
    // Only an exact size match is accepted; a nearest mode of another size fails with
    // FullscreenMode.
    if (!SDL_GetClosestDisplayMode(0, &want, &closest) || closest.w != request.width ||
        closest.h != request.height || SDL_SetWindowDisplayMode(window, &closest) != 0) {
      SDL_DestroyWindow(window);
      return WindowError::FullscreenMode;
    }
    g_fullscreen = true;
  }

  // Set just before the context is created, so the driver's allocations follow these limits.
  KeepFreedHeap();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    SDL_DestroyWindow(window);
    return WindowError::Context;
  }
  SDL_GL_MakeCurrent(window, context);
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  // Fullscreen is entered only after the window is shown. On failure the context and window are
  // destroyed and the flag is cleared.
  if (request.fullscreen && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    g_fullscreen = false;
    return WindowError::FullscreenMode;
  }
  g_swap_interval_refused = false;
  // A refused swap interval is not fatal; it is remembered and can be queried through
  // SwapIntervalRefused.
  if (SDL_GL_SetSwapInterval(request.vsync ? 1 : 0) != 0) {
    g_swap_interval_refused = true;
    LogVerbose("Swap interval {} refused: {}", request.vsync ? 1 : 0, SDL_GetError());
  }
  // The window is published only after every step has succeeded.
  g_main_window = window;
  out.window = window;
  out.context = context;
  return WindowError::None;
}

WindowHandle MainWindow() { return g_main_window; }

bool SwapIntervalRefused() { return g_swap_interval_refused; }

// Returns 0 when there is no window or the mode cannot be read; SDL also reports 0 for an
// unspecified rate.
int DisplayRefreshRate() {
  if (!g_main_window) return 0;
  const int display = SDL_GetWindowDisplayIndex(g_main_window);
  SDL_DisplayMode mode{};
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void SwapWindowBuffers(WindowHandle window) {
  if (window) SDL_GL_SwapWindow(window);
}

void DeleteGLContext(GLContextHandle context) {
  if (context) {
    // The context is made not current before it is deleted.
    SDL_GL_MakeCurrent(g_main_window, nullptr);
    SDL_GL_DeleteContext(context);
  }
}

void WindowClientSize(WindowHandle window, int& width, int& height) {
  width = height = 0;
  if (window) SDL_GetWindowSize(window, &width, &height);
}

// Turns the window into a bordered, resizable 640×480 window at the top left. Returns false only
// when leaving fullscreen failed, and true when there is no window.
bool RestoreWindowForError() {
  if (!g_main_window) return true;
  bool ok = true;
  if (g_fullscreen) {
    ok = SDL_SetWindowFullscreen(g_main_window, 0) == 0;
    g_fullscreen = false;
  }
  SDL_SetWindowBordered(g_main_window, SDL_TRUE);
  SDL_SetWindowResizable(g_main_window, SDL_TRUE);
  SDL_SetWindowAlwaysOnTop(g_main_window, SDL_FALSE);
  SDL_SetWindowSize(g_main_window, 640, 480);
  SDL_SetWindowPosition(g_main_window, 0, 0);
  SDL_ShowWindow(g_main_window);
  SDL_RestoreWindow(g_main_window);
  SDL_GL_SwapWindow(g_main_window);
  return ok;
}

// Exits without destructors or atexit handlers. Only the desktop display mode is restored and the
// standard streams are flushed, so logged output is kept.
void QuickExit(int code) {
  if (g_main_window && g_fullscreen) SDL_SetWindowFullscreen(g_main_window, 0);
  // SDL_Quit hands the display mode back to the desktop; nothing else is cleaned up.
  if (g_fullscreen) SDL_Quit();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

int ShowCursor(bool show) {
  // The count changes even before video is initialised; SDL's cursor is updated only once video is
  // up.
  g_cursor_count += show ? 1 : -1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(g_cursor_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_cursor_count;
}

// Each call adds one, so starting from -3 takes three calls to reach 0.
void ShowCursorUntilVisible() {
  while (ShowCursor(true) < 0) {
  }
}

// Starting from 2 this takes three calls to reach -1.
void HideCursorUntilHidden() {
  while (ShowCursor(false) >= 0) {
  }
}

void WarpCursorInWindow(WindowHandle window, int x, int y) {
  if (window) SDL_WarpMouseInWindow(window, x, y);
}

bool PeekMessage(Message& message) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  SDL_Event e;
  // Every branch returns, so each call handles exactly one event. Unknown types still return true
  // with kind Other; false means the queue is empty or video is not up.
  while (SDL_PollEvent(&e)) {
    message = Message{};
    message.raw_type = e.type;
    // Tested before the switch because a registered type cannot be a case label.
    if (e.type == QuitEventType()) {
      message.kind = MessageKind::Quit;
      message.quit_code = e.user.code;
      return true;
    }
    switch (e.type) {
      case SDL_QUIT:
        // Sent by SDL when the process is asked to end (SIGINT, SIGTERM).
        message.kind = MessageKind::Close;
        return true;
      case SDL_WINDOWEVENT:
        // Window events get 0x10000 plus their sub-event, so sub-event 5 becomes 0x10005 and
        // cannot clash with top-level event types.
        message.raw_type = 0x10000u + e.window.event;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            message.kind = MessageKind::Size;
            message.width = e.window.data1;
            message.height = e.window.data2;
            return true;
          case SDL_WINDOWEVENT_EXPOSED: message.kind = MessageKind::Paint; return true;
          case SDL_WINDOWEVENT_CLOSE: message.kind = MessageKind::Close; return true;
          default: message.kind = MessageKind::Other; return true;
        }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        message.kind = e.type == SDL_KEYDOWN ? MessageKind::KeyDown : MessageKind::KeyUp;
        message.key = e.key.keysym.sym;
        message.escape = e.key.keysym.sym == SDLK_ESCAPE;
        // Only an Escape key-down sets the latch; EscapeDownOrPressed clears it.
        if (message.escape && e.type == SDL_KEYDOWN) g_escape_latch = true;
        return true;
      case SDL_MOUSEMOTION: message.kind = MessageKind::MouseMove; return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: message.kind = MessageKind::MouseButton; return true;
      case SDL_MOUSEWHEEL: message.kind = MessageKind::MouseWheel; return true;
      default: message.kind = MessageKind::Other; return true;
    }
  }
  return false;
}

void PostQuitMessage(int code) {
  // InitVideo ensures the event type is registered. The code travels in user.code and comes back
  // as quit_code.
  if (!InitVideo()) return;
  SDL_Event e{};
  e.type = QuitEventType();
  e.user.code = code;
  SDL_PushEvent(&e);
}

bool EscapeDownOrPressed() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // Pumping refreshes both the keyboard state and the queue before they are read.
  SDL_PumpEvents();
  // Key presses waiting in the queue count as pressed since the last query.
  SDL_Event events[64];
  int n;
  // Peeking leaves the events queued for PeekMessage. The break makes this a single pass, so at
  // most the first 64 key-downs are examined.
  while ((n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN)) > 0) {
    for (int i = 0; i < n; ++i)
      if (events[i].key.keysym.sym == SDLK_ESCAPE) g_escape_latch = true;
    break;
  }
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  const bool down = keys && keys[SDL_SCANCODE_ESCAPE];
  // True when Escape is held now or was pressed since the last call. The latch is cleared each
  // time, so a given press is reported only once.
  const bool result = down || g_escape_latch;
  g_escape_latch = false;
  return result;
}

}  // namespace platform
