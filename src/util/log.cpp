#include "util/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>

#include "platform/clock.h"
#include "platform/window.h"

namespace {

bool g_verbose = OXTRELLE_VERBOSE_LOG != 0;

FatalHandler& CurrentFatalHandler() {
  static FatalHandler handler = DefaultFatalHandler;
  return handler;
}

int64_t Now100ns() {
  using namespace std::chrono;
  return duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(
             system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string LogTimestamp() {
  const platform::LocalTime t = platform::LocalTimeNow();
  return fmt::format("[{:02}:{:02}:{:02}:{:03}] ", t.hour, t.minute, t.second, t.millisecond);
}

void LogWriteLine(std::string_view text) {
  std::string line = LogTimestamp();
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed per line: the log is often a pipe read by a test or a terminal, and a
  // fatal exit must not lose what was written before it.
  std::fflush(stdout);
}

bool LogVerboseEnabled() { return g_verbose; }
void SetLogVerboseEnabled(bool on) { g_verbose = on; }

FatalHandler SetFatalHandler(FatalHandler handler) {
  FatalHandler previous = std::move(CurrentFatalHandler());
  CurrentFatalHandler() = handler ? std::move(handler) : FatalHandler(DefaultFatalHandler);
  return previous;
}

void DefaultFatalHandler(const FatalError& error) {
  try {
    // Leave fullscreen and turn the main window into a plain 640x480 window at the
    // top-left corner, showing the last frame, so the desktop is usable behind the box.
    if (!platform::RestoreWindowForError()) {
      std::fputs("ExitMsg failed to change display settings\n", stdout);
    }
    LogWriteLine(error.text);
    platform::ShowCursorUntilVisible();
    platform::MessageBox(error.caption, error.text, platform::MessageBoxButtons::Ok);
  } catch (const std::exception& e) {
    std::fputs("Fatal error during ExitMsg!\n", stderr);
    std::fprintf(stderr, "Exception: %s\n", e.what());
    std::fflush(stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

void ExitMsg(const std::string& file, unsigned line, const std::string& message) {
  // A build through a compiler cache can name its sources relative to the build folder
  // ("../src/..."); the message names them from the source tree either way.
  std::string_view shown = file;
  while (shown.rfind("../", 0) == 0) shown.remove_prefix(3);
  FatalError error;
  error.file = std::string(shown);
  error.line = line;
  error.message = message;
  error.caption = fmt::format("Error in file {}:{}", shown, line);
  error.text = fmt::format("Error in file {}:{}:\n{}", shown, line, message);
  CurrentFatalHandler()(error);
  // A handler that returns would let the caller run on with broken state.
  std::fflush(stdout);
  std::_Exit(1);
}

ElapsedTimer::ElapsedTimer(std::string name) : _name(std::move(name)), _start(Now100ns()) {}

std::string ElapsedTimer::FormatElapsed(const std::string& name, int64_t ms) {
  if (ms < 1000) return fmt::format("{} finished, time elapsed: {} milliseconds.", name, ms);
  if (ms < 60000)
    return fmt::format("{} finished, time elapsed: {}.{:03d} seconds\n", name, ms / 1000, ms % 1000);
  return fmt::format("{} finished, time elapsed: {} minutes and {} seconds\n", name, ms / 60000,
                     (ms % 60000) / 1000);
}

void ElapsedTimer::finish() {
  const int64_t ms = (Now100ns() - _start) / 10000;
  LogVerbose("{}", FormatElapsed(_name, ms));
}
