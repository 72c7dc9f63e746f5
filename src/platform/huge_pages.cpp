#include "platform/huge_pages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePages = "glibc.malloc.hugetlb";
// 1: the allocator asks for transparent huge pages (madvise) on the blocks it maps, which
// is what this system's "madvise" setting serves.
constexpr const char* kHugePagesOn = "glibc.malloc.hugetlb=1";

}  // namespace

std::optional<std::string> TunablesWithHugePages(const char* existing) {
  const std::string before = existing ? existing : "";
  // Tunables are name=value pairs separated by colons.
  size_t start = 0;
  while (start <= before.size()) {
    const size_t end = std::min(before.find(':', start), before.size());
    const std::string pair = before.substr(start, end - start);
    if (pair.compare(0, std::strlen(kHugePages), kHugePages) == 0 && pair.size() > std::strlen(kHugePages) &&
        pair[std::strlen(kHugePages)] == '=')
      return std::nullopt;
    start = end + 1;
  }
  if (before.empty()) return std::string(kHugePagesOn);
  return before + ":" + kHugePagesOn;
}

void RestartWithHugePages(char** argv) {
  const char* existing = std::getenv(kTunables);
  const std::optional<std::string> tunables = TunablesWithHugePages(existing);
  if (!tunables || !argv || !argv[0]) return;
  const std::optional<std::string> before = existing ? std::optional<std::string>(existing) : std::nullopt;
  if (setenv(kTunables, tunables->c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Refused (no /proc, say): go on with ordinary pages, and leave the environment that
  // programs started from here inherit as it was.
  if (before) {
    setenv(kTunables, before->c_str(), 1);
  } else {
    unsetenv(kTunables);
  }
}

}  // namespace platform
