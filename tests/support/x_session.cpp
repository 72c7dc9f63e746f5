/*
 * Runs Xvfb and the program under test as forked children, each read through a pipe. XServer gets
 * its display number from what Xvfb writes to the -displayfd pipe. It then puts that DISPLAY in
 * front of every shell command, and window lookups poll xdotool through those commands.
 * ChildProcess collects the program's merged stdout and stderr in Pump, which Drain, WaitForOutput
 * and Wait all call. The exit status is recorded once waitpid reaps the child, and _pid then
 * becomes -1. Both destructors end a live child with KillAndReap.
 */
#include "support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/test_support.h"

namespace testsupport {

namespace {

// Gives the child about one second (50 checks 20 ms apart) to exit after SIGTERM, then sends
// SIGKILL; the final blocking waitpid reaps it so no zombie is left. A pid of 0 or below returns
// at once, because kill would then signal a process group or every process.
void KillAndReap(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
}

}  // namespace

XServer::XServer(const std::string& screen) {
  int fds[2];
  // If the pipe cannot be made, _pid stays -1 and _display stays empty, so ok() reports false.
  if (pipe(fds) != 0) return;
  _pid = fork();
  if (_pid == 0) {
    close(fds[0]);
    // Xvfb's own messages are discarded so they stay out of the test log; the pipe's write end
    // stays open for -displayfd.
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when exec fails; the child's exit closes the write end, the parent sees end of
    // file, and the display stays empty.
    _exit(127);
  }
  // The parent drops its copy of the write end, or read would never see end of file if Xvfb died.
  close(fds[1]);
  // Xvfb writes the display number it chose once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Bytes are read one at a time up to the newline, and each wait is capped at 10 s; for "1\n" the
  // display becomes ":1". A timeout, error or end of file stops early with whatever was read.
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) _display = ":" + number;
}

XServer::~XServer() { KillAndReap(_pid); }

int XServer::Run(const std::string& command, std::string* output, int timeout_seconds) const {
  // The assignment prefix sets DISPLAY for this one command; output may be null when only the exit
  // code matters.
  RunResult r = RunCommand("DISPLAY=" + _display + " " + command, timeout_seconds);
  if (output) *output = r.out;
  return r.exit_code;
}

std::string XServer::WaitForWindow(const std::string& name, std::chrono::milliseconds timeout) const {
  return WaitForOtherWindow(name, "", timeout);
}

std::string XServer::WaitForOtherWindow(const std::string& name, const std::string& except,
                                        std::chrono::milliseconds timeout) const {
  // xdotool's name search misses titles stored as UTF8_STRING (as SDL stores them), so
  // every visible window is listed and its name compared.
  const auto end = std::chrono::steady_clock::now() + timeout;
  // A do-while, so even a zero timeout searches once; rounds are 100 ms apart.
  do {
    std::string ids;
    Run("xdotool search --onlyvisible --class ''", &ids, 10);
    size_t start = 0;
    while (start < ids.size()) {
      size_t stop = ids.find('\n', start);
      // The last id may lack a trailing newline.
      if (stop == std::string::npos) stop = ids.size();
      const std::string id = ids.substr(start, stop - start);
      start = stop + 1;
      if (id.empty() || id == except) continue;
      std::string title;
      // getwindowname prints the title followed by a newline, hence the comparison with name plus
      // a newline; a failing call just moves on to the next id.
      if (Run("xdotool getwindowname " + id, &title, 10) == 0 && title == name + "\n") return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return {};
}

ChildProcess::ChildProcess(const std::string& program, const std::string& working_dir,
                           const std::map<std::string, std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return;
  _pid = fork();
  if (_pid == 0) {
    close(fds[0]);
    // Both streams share one pipe, so _output holds them interleaved in the order they were
    // written.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[1]);
    // Exit code 126 marks a failed chdir and 127 a failed exec.
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    // execl does not search PATH, so program must be a path; the program gets no arguments besides
    // its own name.
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  _fd = fds[0];
  // Non-blocking, so Pump's read loop ends with an error once the pipe is empty instead of
  // stalling.
  fcntl(_fd, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (_pid > 0) KillAndReap(_pid);
  if (_fd >= 0) close(_fd);
}

void ChildProcess::Pump(int timeout_ms) {
  if (_fd < 0) return;
  pollfd p{_fd, POLLIN, 0};
  // A timeout or poll error returns with nothing read; otherwise the pipe is emptied in 4096-byte
  // reads.
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = read(_fd, buffer, sizeof buffer)) > 0) _output.append(buffer, static_cast<size_t>(n));
  // Zero means every write end is closed, so the fd is closed and set to -1 and later calls return
  // at once; a -1 from an empty pipe leaves it open.
  if (n == 0) {
    close(_fd);
    _fd = -1;
  }
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The whole collected output is searched, so text that an earlier call already read also counts.
  while (_output.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // After end of file no more text can arrive; the loop only tries to reap the child every 20
    // ms, recording its exit code, until the deadline.
    if (_fd < 0) {
      if (_pid <= 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      int status;
      if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        _pid = -1;
      }
      continue;
    }
    Pump(50);
  }
  return true;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (_pid > 0) {
    // Reading while waiting keeps a child that writes a lot from blocking on a full pipe and never
    // exiting.
    Pump(20);
    int status;
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
      // A child ended by a signal reports -1, the same as one killed on timeout.
      _exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      _pid = -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) {
      KillAndReap(_pid);
      _pid = -1;
      _exit_code = -1;
      break;
    }
  }
  while (_fd >= 0) Pump(100);
  return _exit_code;
}

}  // namespace testsupport
