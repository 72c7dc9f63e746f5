// One object per key for as long as anything holds it: loads that would make the same
// thing again (a program from the same files, a picture from the same file) share it.
// For the GL thread only; the objects go with their last holder, not with the cache.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

template <class T>
class WeakCache {
 public:
  // The live object of `key`, or a new one from make() (which returns a shared_ptr<T>).
  template <class Make>
  std::shared_ptr<T> Get(const std::string& key, Make&& make) {
    std::weak_ptr<T>& slot = _items[key];
    std::shared_ptr<T> item = slot.lock();
    if (!item) {
      item = make();
      slot = item;
    }
    return item;
  }

 private:
  std::unordered_map<std::string, std::weak_ptr<T>> _items;
};
