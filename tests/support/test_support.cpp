/*
 * Backs the shared test helpers. ThrowOnFatal swaps in a fatal handler that throws and puts the
 * previous one back on destruction, and FatalMessage wraps one call in such a guard. TempDir makes
 * a randomly named folder and can make it the working folder; RunCommand runs a shell command
 * under timeout and collects its output. The two configuration helpers reset the data service and
 * set its mode before creating a production's configuration.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

#include "system/system_config.h"
#include "util/data/datafile.h"

namespace testsupport {

ThrowOnFatal::ThrowOnFatal()
    : _previous(SetFatalHandler([](const FatalError& e) { throw FatalException(e); })) {}

ThrowOnFatal::~ThrowOnFatal() { SetFatalHandler(std::move(_previous)); }

std::string FatalMessage(const std::function<void()>& fn) {
  ThrowOnFatal guard;
  try {
    fn();
  } catch (const FatalException& e) {
    // Any other exception passes on to the caller.
    return e.error.message;
  }
  // Reached only when fn returned normally.
  ADD_FAILURE() << "expected a fatal error";
  return {};
}

TempDir::TempDir(bool enter) : _entered(enter) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Two random numbers make the name; create_directory returns false when it already exists, so
    // up to 100 names are tried.
    auto candidate = std::filesystem::temp_directory_path() /
                     ("oxtrelle-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      _path = candidate;
      break;
    }
  }
  if (_path.empty()) throw std::runtime_error("cannot create a temporary folder");
  if (_entered) {
    // The old working folder is kept so the destructor can go back to it.
    _previous_cwd = std::filesystem::current_path();
    std::filesystem::current_path(_path);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code forms keep a failing restore or removal from throwing in a destructor; the
  // folder is left before it is removed.
  if (_entered) std::filesystem::current_path(_previous_cwd, ec);
  std::filesystem::remove_all(_path, ec);
}

std::vector<unsigned char> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteAll(const std::filesystem::path& path, const std::string& text) {
  WriteAll(path, text.data(), text.size());
}

RunResult RunCommand(const std::string& command, int timeout_seconds) {
  RunResult result;
  const std::string wrapped =
      "timeout -k 5 " + std::to_string(timeout_seconds) + " sh -c '" +
      [&] {
        std::string escaped;
        for (char c : command) {
          if (c == '\'') escaped += "'\\''";
          else escaped += c;
        }
        return escaped;
      }() +
      "' 2>&1";
  FILE* pipe = popen(wrapped.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
    // timeout exits with 124 when it stopped the command and 137 (128 + SIGKILL) when it had to
    // kill it after the five-second grace; both are reported as -1.
    if (result.exit_code == 124 || result.exit_code == 137) result.exit_code = -1;
  }
  return result;
}

bool HaveProgram(const std::string& name) {
  // command -v exits 0 only when the shell finds `name`.
  return RunCommand("command -v " + name + " >/dev/null", 10).exit_code == 0;
}

void UseSilentLooseConfig(int production) {
  // The service is reset before the mode is set, so the configuration is created against a fresh
  // service.
  ResetDataFileService();
  SetDataFileMode(DataFileModeLoose);
  CreateSystemConfig(production, DataFileModeLoose);
  SystemConfig& config = Config();
  config.musicFile.clear();
  config.syncClient = 0;
  config.dumpVideo = 0;
  config.bpm = 120.0f;
  config.timeOffset = 0.0f;
}

void ReadPackAlone(const std::filesystem::path& pack, const TempDir& dir, int production) {
  ResetDataFileService();
  // copy_file throws when data.zdr already exists in dir, so each folder serves one call.
  std::filesystem::copy_file(pack, dir / "data.zdr");
  SetDataFileMode(DataFileModeRead);
  ReadDataFile("data.zdr");
  CreateSystemConfig(production, DataFileModeRead);
}

}  // namespace testsupport
