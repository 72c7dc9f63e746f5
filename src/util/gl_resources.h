// GL objects that live in function-scope statics (default programs, shared quads and
// shape sets) must die while the context still exists. Their holders register here, and
// start-up calls ReleaseSharedGLResources() before it deletes the context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

using GLReleaseId = uint64_t;

// Adds a callback that frees one holder's GL objects; returns an id for unregistering.
GLReleaseId RegisterGLRelease(std::function<void()> release);
void UnregisterGLRelease(GLReleaseId id);

// Creates the registry now, so that a static constructed after this call is destroyed
// before the registry is.
void EnsureGLReleaseRegistry();

// Runs every registered callback (newest first) and forgets them. Holders that are used
// again afterwards build their objects anew and register again. Safe to call repeatedly.
void ReleaseSharedGLResources();

// How many holders currently have live GL objects registered.
size_t SharedGLResourceCount();

// A lazily built object for a function-scope static, released by ReleaseSharedGLResources:
//
//   static SharedGLObject<ShaderProgram> program;
//   ShaderProgram& p = program.Get([] { return std::make_unique<ShaderProgram>(...); });
//
// If the process ends without the release, the object is deliberately leaked: by then
// the context may be gone, and deleting GL names without one is the fault this avoids.
template <typename T>
class SharedGLObject {
 public:
  SharedGLObject() { EnsureGLReleaseRegistry(); }
  ~SharedGLObject() {
    if (_id != 0) UnregisterGLRelease(_id);
    static_cast<void>(_object.release());
  }
  SharedGLObject(const SharedGLObject&) = delete;
  SharedGLObject& operator=(const SharedGLObject&) = delete;

  template <typename Make>
  T& Get(Make&& make) {
    if (!_object) {
      _object = std::forward<Make>(make)();
      _id = RegisterGLRelease([this] {
        _id = 0;
        _object.reset();
      });
    }
    return *_object;
  }
  bool Built() const { return _object != nullptr; }

 private:
  std::unique_ptr<T> _object;
  GLReleaseId _id = 0;
};
