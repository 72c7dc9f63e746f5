// Logging and the fatal-error path shared by every part of the engine:
// time-stamped lines on standard output, information-level lines behind a switch,
// ExitMsg that ends the process with exit code 1, and a scoped job timer.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

// "[hh:mm:ss:mmm] " from the local wall-clock time.
std::string LogTimestamp();

// Writes one finished line (prefix + text + "\n") to standard output.
void LogWriteLine(std::string_view text);

// Information-level lines are written only when this is on; it starts from the
// build-time setting and tests may switch it.
bool LogVerboseEnabled();
void SetLogVerboseEnabled(bool on);

template <typename... Args>
void Log(fmt::format_string<Args...> format, Args&&... args) {
  LogWriteLine(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void LogVerbose(fmt::format_string<Args...> format, Args&&... args) {
  // The text is built either way, so a broken format shows up in every build.
  std::string text = fmt::format(format, std::forward<Args>(args)...);
  if (LogVerboseEnabled()) LogWriteLine(text);
}

// What a fatal error carries: the caller's source file and line and the message,
// and the caption and text built from them for the log and the message box.
struct FatalError {
  std::string file;
  unsigned line = 0;
  std::string message;
  std::string caption;  // "Error in file {}:{}"
  std::string text;     // "Error in file {}:{}:\n{}"
};

// The handler that ends the process. The default one leaves fullscreen, shows the
// message box and exits with code 1; tests swap in one that throws FatalException.
// A handler must not return.
using FatalHandler = std::function<void(const FatalError&)>;
FatalHandler SetFatalHandler(FatalHandler handler);  // returns the previous handler
void DefaultFatalHandler(const FatalError& error);

class FatalException : public std::runtime_error {
 public:
  explicit FatalException(FatalError e) : std::runtime_error(e.message), error(std::move(e)) {}
  FatalError error;
};

[[noreturn]] void ExitMsg(const std::string& file, unsigned line, const std::string& message);

template <typename... Args>
[[noreturn]] void ExitMsgFormat(const std::string& file, unsigned line,
                                fmt::format_string<Args...> format, Args&&... args) {
  ExitMsg(file, line, fmt::format(format, std::forward<Args>(args)...));
}

#define OX_EXIT(message) ExitMsg(__FILE__, __LINE__, (message))
#define OX_EXITF(...) ExitMsgFormat(__FILE__, __LINE__, __VA_ARGS__)

// Reports how long a named job took, as an information-level line.
class ElapsedTimer {
 public:
  explicit ElapsedTimer(std::string name);
  void finish();
  // The line finish() writes for a duration in whole milliseconds.
  static std::string FormatElapsed(const std::string& name, int64_t milliseconds);

 private:
  std::string _name;
  int64_t _start;  // 100-ns units of the system clock since 1970
};
