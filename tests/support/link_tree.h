// Lays a folder over another as symbolic links, for tests and benchmarks that need the
// repository's data and the generated data in one tree. Header only, so that benchmarks
// use it without the test library.
#pragma once

#include <filesystem>

namespace testsupport {

// Mirrors every file below `from` into `to` as a symbolic link. Folders are made real,
// so several trees can be laid over one another; a name already there (even a dangling
// link) is left as it is, so the first tree laid wins. A missing `from` adds nothing.
inline void LinkTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(from)) return;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else if (!fs::exists(fs::symlink_status(target))) {
      fs::create_directories(target.parent_path());
      fs::create_symlink(entry.path(), target);
    }
  }
}

}  // namespace testsupport
