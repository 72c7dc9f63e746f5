// Helpers shared by the tests: fatal errors turned into exceptions, temporary folders,
// reading and writing whole files, and running a child process with a time limit.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "util/log.h"

namespace testsupport {

// While alive, ExitMsg throws FatalException instead of ending the process.
class ThrowOnFatal {
 public:
  ThrowOnFatal();
  ~ThrowOnFatal();
  ThrowOnFatal(const ThrowOnFatal&) = delete;
  ThrowOnFatal& operator=(const ThrowOnFatal&) = delete;

 private:
  FatalHandler _previous;
};

// Runs fn with fatal errors turned into exceptions and returns the message of the one it
// raised; fails the calling test when none came.
std::string FatalMessage(const std::function<void()>& fn);

// A fresh folder under the system's temporary folder, removed with its content on
// destruction. With enter = true it is also the working directory while alive.
class TempDir {
 public:
  explicit TempDir(bool enter = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return _path; }
  std::filesystem::path operator/(const std::string& name) const { return _path / name; }

 private:
  std::filesystem::path _path;
  std::filesystem::path _previous_cwd;
  bool _entered;
};

// Reads a production's pack as a viewer's folder holds it: only the pack, copied into
// `dir` (the current folder), with the production's configuration in pack mode. No
// loose file can stand in for a missing entry.
void ReadPackAlone(const std::filesystem::path& pack, const TempDir& dir, int production);

// A fresh data service reading loose files, and the production's configuration with the
// song, the sync client, the video dump and the time offset taken out, at 120 BPM: music
// that runs on the silent clock and answers only from the tracks a test writes.
void UseSilentLooseConfig(int production);

std::vector<unsigned char> ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const void* data, size_t size);
void WriteAll(const std::filesystem::path& path, const std::string& text);

struct RunResult {
  int exit_code = -1;  // -1 when it was killed for running over time
  std::string out;     // standard output and standard error together
};
// Runs `sh -c command` and collects its output.
RunResult RunCommand(const std::string& command, int timeout_seconds = 120);

bool HaveProgram(const std::string& name);

}  // namespace testsupport
