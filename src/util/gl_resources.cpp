#include "util/gl_resources.h"

#include <map>

namespace {

struct Registry {
  GLReleaseId next = 1;
  // Ordered by id, so releasing in reverse undoes the newest holder first (a holder built
  // on top of another one goes before the one it uses).
  std::map<GLReleaseId, std::function<void()>> callbacks;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void EnsureGLReleaseRegistry() { GetRegistry(); }

GLReleaseId RegisterGLRelease(std::function<void()> release) {
  Registry& r = GetRegistry();
  const GLReleaseId id = r.next++;
  r.callbacks.emplace(id, std::move(release));
  return id;
}

void UnregisterGLRelease(GLReleaseId id) { GetRegistry().callbacks.erase(id); }

void ReleaseSharedGLResources() {
  Registry& r = GetRegistry();
  // A callback may drop objects whose destructors unregister other entries, so take the
  // newest remaining entry each round instead of walking the map. Entries registered
  // during the release belong to the next one.
  const GLReleaseId limit = r.next;
  while (!r.callbacks.empty()) {
    auto it = r.callbacks.lower_bound(limit);
    if (it == r.callbacks.begin()) break;
    --it;
    std::function<void()> release = std::move(it->second);
    r.callbacks.erase(it);
    if (release) release();
  }
}

size_t SharedGLResourceCount() { return GetRegistry().callbacks.size(); }
