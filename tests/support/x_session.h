// End-to-end plumbing: a private Xvfb server per test, the program started as a child
// process on it with its log captured, and xdotool commands against that display.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class XServer {
 public:
  // Starts Xvfb on a free display with one screen of that size and depth.
  explicit XServer(const std::string& screen = "1920x1080x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return _pid > 0 && !_display.empty(); }
  const std::string& display() const { return _display; }
  // Runs a shell command with DISPLAY set to this server.
  int Run(const std::string& command, std::string* output = nullptr, int timeout_seconds = 30) const;
  // Polls xdotool until a visible window with exactly this name exists; its id or "".
  std::string WaitForWindow(const std::string& name, std::chrono::milliseconds timeout) const;
  // Polls until a visible window with this name other than `except` exists; its id or "".
  std::string WaitForOtherWindow(const std::string& name, const std::string& except,
                                 std::chrono::milliseconds timeout) const;

 private:
  pid_t _pid = -1;
  std::string _display;
};

class ChildProcess {
 public:
  // Starts program in working_dir with extra environment variables; stdout and stderr
  // are collected together.
  ChildProcess(const std::string& program, const std::string& working_dir,
               const std::map<std::string, std::string>& env);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads output until the text appears or the time runs out.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Waits for the process to end; its exit code, or -1 if it had to be killed.
  int Wait(std::chrono::milliseconds timeout);
  // Takes in what the program has written so far, without waiting (a long run must do
  // this now and then, or the program blocks on a full pipe).
  void Drain() { Pump(0); }
  const std::string& output() const { return _output; }
  bool running() const { return _pid > 0; }
  pid_t pid() const { return _pid; }

 private:
  void Pump(int timeout_ms);
  pid_t _pid = -1;
  int _fd = -1;
  int _exit_code = -1;
  std::string _output;
};

}  // namespace testsupport
