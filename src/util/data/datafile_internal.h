// Pieces shared by the data-file service's own sources (service state, pack reader and
// writer, soundtrack export): the process-wide state object and the low-level file and
// zlib helpers they all lean on. Not meant for other callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "util/data/datafile.h"

namespace datafile_detail {

constexpr uint64_t kDefaultGzipSizeLimit = 512ull << 20;
// The pack stores its payload size in 32 bits.
constexpr uint64_t kMaxPackPayload = 0xFFFFFFFFull;

struct DataFileService {
  int32_t mode = DataFileModeLoose;
  std::vector<DataFileEntry> entries;
  std::set<std::string> loaded_names;
  bool pack_read = false;
  bool init_finished = false;
  uint64_t gzip_size_limit = kDefaultGzipSizeLimit;
  uint64_t pack_payload_limit = kMaxPackPayload;
  DataFileProgressHook progress_hook = nullptr;
};

DataFileService& State();

// Bytes as they can be shown in a log line or message box: quoted, printable ASCII kept,
// everything else as \xNN, followed by the count, e.g. "Zen\x00" (4 bytes).
std::string EscapeBytes(const void* data, size_t size);

// An owned POSIX file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : _fd(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : _fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return _fd; }
  explicit operator bool() const { return _fd >= 0; }
  int release() {
    int fd = _fd;
    _fd = -1;
    return fd;
  }
  // Closes now, reporting whether the close succeeded (errno is set when not).
  bool Close();

 private:
  int _fd = -1;
};

// Opens a regular file for reading. Folders, devices, pipes and sockets are refused
// (without blocking on a FIFO); on failure the result is empty and errno says why.
UniqueFd OpenRegularFile(const std::string& path, uint64_t& size);

// Reads until `size` bytes arrived or the file ended. Returns the count read, or -1 on
// a read error (errno set).
int64_t ReadFully(int fd, void* data, uint64_t size);

// Writes a new file in place of `target` without ever leaving a half-written target:
// everything goes to a temporary file in the same folder, which Commit() flushes to disk
// and renames over the target. A writer destroyed before Commit() removes its temporary.
class ReplacingFileWriter {
 public:
  ReplacingFileWriter() = default;
  ~ReplacingFileWriter();
  ReplacingFileWriter(const ReplacingFileWriter&) = delete;
  ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

  bool Open(const std::string& target);
  bool Write(const void* data, size_t size);
  bool Commit();
  // The system's reason for the last failure.
  const std::string& error() const { return _error; }

 private:
  bool Fail();
  void Discard();

  std::string _target;
  std::string _temp;
  UniqueFd _fd;
  std::string _error;
};

enum class InflateStatus { Ok, Corrupt, Truncated, TooLarge, TrailingData };

struct InflateResult {
  InflateStatus status = InflateStatus::Ok;
  std::vector<unsigned char> bytes;  // the output so far when status is not Ok
  uint64_t trailing = 0;             // TrailingData: bytes left after the stream
  std::string message;               // Corrupt: zlib's description
};

// Inflates one whole stream (window_bits as for inflateInit2: 15 for zlib, 31 for gzip).
// The input must end exactly where the stream ends; more than max_out output bytes is
// TooLarge. size_hint only sizes the first output buffer. With gzip_members, further gzip
// members after the first are decoded and appended, as gzip itself does.
InflateResult InflateAll(const unsigned char* in, uint64_t in_size, int window_bits,
                         uint64_t max_out, uint64_t size_hint, bool gzip_members);

}  // namespace datafile_detail
