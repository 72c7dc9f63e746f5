/*
 * Collects models registered by static Registration objects in each models/ file and hands them
 * out sorted by path, refusing duplicates.
 */
#include "registry.h"

#include <algorithm>
#include <stdexcept>

namespace modelgen {

namespace {
std::vector<ModelEntry>& Entries() {
  // A function-local static exists before first use, whatever order the files' registrations run
  // in.
  static std::vector<ModelEntry> entries;
  return entries;
}
}  // namespace

Registration::Registration(const char* path, ModelKind kind, BuildFunction build) {
  Entries().push_back({path, kind, build});
}

std::vector<ModelEntry> RegisteredModels() {
  std::vector<ModelEntry> entries = Entries();
  std::sort(entries.begin(), entries.end(),
            [](const ModelEntry& a, const ModelEntry& b) { return a.path < b.path; });
  // After sorting, equal paths sit side by side, so comparing neighbours finds every duplicate.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].path == entries[i - 1].path)
      throw std::runtime_error("model registered twice: " + entries[i].path);
  }
  return entries;
}

}  // namespace modelgen
