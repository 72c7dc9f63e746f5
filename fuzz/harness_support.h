// What the harnesses share: the throwing fatal handler, a scratch folder, and serving
// an input to a reader through the data-file service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/log.h"

namespace oxfuzz {

// While alive, fatal errors throw FatalException; the data-file service starts fresh
// and is reset again at the end.
class HarnessScope {
 public:
  HarnessScope();
  ~HarnessScope();
  HarnessScope(const HarnessScope&) = delete;
  HarnessScope& operator=(const HarnessScope&) = delete;

 private:
  FatalHandler _previous;
};

// A private folder for files a reader must find on disk, made once per process.
const std::string& ScratchFolder();

// Writes bytes to a file in the scratch folder and returns its path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Puts one entry into the data-file service in read mode, as if it came from the pack.
void ServeFromPack(const std::string& name, const uint8_t* data, size_t size);

// Runs fn; the refusals a reader may give are swallowed, anything else goes on.
template <typename Fn>
void ExpectRefusalOrSuccess(Fn&& fn) {
  try {
    fn();
  } catch (const FatalException&) {
  } catch (const std::runtime_error&) {
  }
}

}  // namespace oxfuzz
