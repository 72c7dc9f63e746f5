// Shared set-up for the data-file service tests: a fresh service in an empty working
// folder, fatal errors as exceptions, and small helpers for bytes, logs and file limits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "support/test_support.h"
#include "util/data/datafile.h"

using testsupport::FatalMessage;

namespace dftest {

using Bytes = std::vector<unsigned char>;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

class DataFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    ResetDataFileService();
  }
  void TearDown() override { ResetDataFileService(); }


  static std::string RuntimeMessage(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const FatalException& e) {
      ADD_FAILURE() << "unexpected fatal error: " << e.error.message;
      return {};
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    ADD_FAILURE() << "expected a runtime error";
    return {};
  }

  // What fn wrote to the log (standard output).
  static std::string LogOf(const std::function<void()>& fn) {
    ::testing::internal::CaptureStdout();
    try {
      fn();
    } catch (...) {
      ::testing::internal::GetCapturedStdout();
      throw;
    }
    return ::testing::internal::GetCapturedStdout();
  }

  static std::vector<std::string> FolderListing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
};

inline size_t CountOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

// While alive, files of this process cannot grow beyond `bytes`: writes past it fail with
// EFBIG instead of raising SIGXFSZ. Simulates a full disk even for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    _old_handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &_old);
    rlimit lower = _old;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &_old);
    std::signal(SIGXFSZ, _old_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit _old{};
  void (*_old_handler)(int) = nullptr;
};

}  // namespace dftest
