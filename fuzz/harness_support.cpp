/*
 * Shared setup for the harnesses. HarnessScope installs a fatal handler that throws FatalException
 * and resets the data-file service, both on entry and on exit. A harness makes its scope first and
 * then serves its input, through one entry in read mode or a file in the one scratch folder of the
 * process; this way the reset on entry cannot wipe the input. AllHarnesses pairs each entry point
 * with its name.
 */
#include "harness_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "harness.h"
#include "util/data/datafile.h"

namespace oxfuzz {

HarnessScope::HarnessScope()
    : _previous(SetFatalHandler([](const FatalError& e) { throw FatalException(e); })) {
  SetLogVerboseEnabled(false);
  // The reset means entries served for an earlier input cannot be seen by this one.
  ResetDataFileService();
}

HarnessScope::~HarnessScope() {
  ResetDataFileService();
  SetFatalHandler(std::move(_previous));
}

const std::string& ScratchFolder() {
  // The static local is initialised only on the first call, so every harness in the process shares
  // one folder.
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "oxtrelle-fuzz-XXXXXX").string();
    // mkdtemp writes the random suffix in place, into the string's buffer.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    // Removed when the process ends normally; a crashed run leaves it for inspection.
    static struct Remover {
      std::string path;
      ~Remover() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    } remover{pattern};
    return pattern;
  }();
  return folder;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  // O_TRUNC stops a longer file from an earlier input leaving trailing bytes after this one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::logic_error("cannot write " + path);
  size_t done = 0;
  // write may write only part of the data, so the loop continues until all size bytes are written.
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      ::close(fd);
      throw std::logic_error("cannot write " + path);
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return path;
}

void ServeFromPack(const std::string& name, const uint8_t* data, size_t size) {
  SetDataFileMode(DataFileModeRead);
  AddDataFileEntry(DataFileEntry{name, std::vector<unsigned char>(data, data + size), false});
}

std::span<const Harness> AllHarnesses() {
  // A static array, so the returned span stays valid for the whole process.
  static const Harness harnesses[] = {
      {"pack", FuzzPack},
      {"gzip", FuzzGzip},
      {"track_file", FuzzTrackFile},
      {"midi", FuzzMidi},
      {"live_set", FuzzLiveSet},
      {"music_description", FuzzMusicDescription},
      {"svg", FuzzSvg},
      {"raw_picture", FuzzRawPicture},
      {"image", FuzzImage},
      {"editor_protocol", FuzzEditorProtocol},
  };
  return harnesses;
}

}  // namespace oxfuzz
