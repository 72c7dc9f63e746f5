// Low-level file and zlib helpers of the data-file service.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "util/data/datafile_internal.h"

namespace datafile_detail {

// Quote and backslash get a backslash in front so the quoted text stays unambiguous; bytes 0x20 to
// 0x7E pass unchanged, and every other byte becomes the four characters \xNN in upper-case hex.
// For example, the bytes A, 0x0A and " give "A\x0A\"" (3 bytes).
std::string EscapeBytes(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out = "\"";
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // This holds the four characters plus the NUL that snprintf always writes.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  // The count is of input bytes, not escaped characters, and the singular is used only for exactly
  // one.
  out += "\" (" + std::to_string(size) + (size == 1 ? " byte)" : " bytes)");
  return out;
}

UniqueFd::~UniqueFd() {
  if (_fd >= 0) ::close(_fd);
}

// Without the self-check, x = std::move(x) would close the descriptor and then keep the closed
// number.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (_fd >= 0) ::close(_fd);
    _fd = other.release();
  }
  return *this;
}

// An empty holder has nothing to close, so this counts as success.
bool UniqueFd::Close() {
  if (_fd < 0) return true;
  // Linux releases the descriptor even when close reports an error, so never retry.
  const int result = ::close(release());
  // An interrupted close has already given up the descriptor, so EINTR is treated as success.
  return result == 0 || errno == EINTR;
}

UniqueFd OpenRegularFile(const std::string& path, uint64_t& size) {
  size = 0;
  // O_NONBLOCK keeps a FIFO from stalling the open; it changes nothing for regular files.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // Here the failed open's errno is left for the caller to read.
  if (!fd) return fd;
  struct stat st {};
  // Returning an empty holder lets fd's destructor close the opened descriptor on this and the
  // next failure path.
  if (::fstat(fd.get(), &st) != 0) return UniqueFd();
  if (!S_ISREG(st.st_mode)) {
    // A folder reports EISDIR; a device, pipe or socket reports EINVAL.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return UniqueFd();
  }
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

int64_t ReadFully(int fd, void* data, uint64_t size) {
  auto* p = static_cast<unsigned char*>(data);
  uint64_t done = 0;
  while (done < size) {
    // Each read call asks for at most 1 GiB, which keeps the request well inside what a single
    // read can return as ssize_t.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, 1u << 30));
    const ssize_t n = ::read(fd, p + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // An early end of file is not an error: a file that shrank from 100 to 60 bytes returns 60.
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

// ---- ReplacingFileWriter ---------------------------------------------------------------

ReplacingFileWriter::~ReplacingFileWriter() { Discard(); }

// errno's text is captured before Discard, because its close and unlink can overwrite errno.
bool ReplacingFileWriter::Fail() {
  _error = std::strerror(errno);
  Discard();
  return false;
}

// Resetting _fd closes the temporary before it is unlinked. Clearing _temp makes a later Discard,
// such as the destructor's after Fail, do nothing.
void ReplacingFileWriter::Discard() {
  _fd = UniqueFd();
  if (!_temp.empty()) {
    ::unlink(_temp.c_str());
    _temp.clear();
  }
}

// Any temporary left from an earlier Open is removed first, so reusing a writer never leaves an
// orphan behind.
bool ReplacingFileWriter::Open(const std::string& target) {
  Discard();
  _target = target;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary sits in the target's folder so the final rename stays on one filesystem. For
  // example, packs/data.zdr gives packs/.data.zdr.tmp-XXXXXX, and mkstemp replaces the six X
  // characters in place.
  std::string pattern = folder + "." + base + ".tmp-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return Fail();
  _fd = UniqueFd(fd);
  _temp = pattern;

  // mkstemp makes the file private; give it the mode a plain create would have had, or
  // keep the mode of the file it replaces.
  mode_t mode;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and restored at once; with a
    // umask of 022 the mode becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(_fd.get(), mode) != 0) return Fail();
  return true;
}

// After a Fail, or before Open, there is no descriptor, so every later Write and Commit fails with
// EBADF.
bool ReplacingFileWriter::Write(const void* data, size_t size) {
  if (!_fd) {
    errno = EBADF;
    return Fail();
  }
  const auto* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(_fd.get(), p + done, std::min<size_t>(size - done, 1u << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    // A write that makes no progress would loop forever, so it is reported as EIO.
    if (n == 0) {
      errno = EIO;
      return Fail();
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReplacingFileWriter::Commit() {
  if (!_fd) {
    errno = EBADF;
    return Fail();
  }
  // Without the flush a crash shortly after the rename could leave an empty target.
  if (::fsync(_fd.get()) != 0) return Fail();
  if (!_fd.Close()) return Fail();
  // If the rename fails, the old target is untouched and Fail unlinks the temporary.
  if (::rename(_temp.c_str(), _target.c_str()) != 0) return Fail();
  // With _temp empty, the destructor's Discard no longer removes anything, and a second Commit
  // fails on the descriptor check.
  _temp.clear();
  return true;
}

// ---- inflate ---------------------------------------------------------------------------

namespace {

// inflateEnd runs only when inflateInit2 succeeded, since a failed init has nothing to free.
class InflateStream {
 public:
  explicit InflateStream(int window_bits) { _ok = inflateInit2(&zs, window_bits) == Z_OK; }
  ~InflateStream() {
    if (_ok) inflateEnd(&zs);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool ok() const { return _ok; }
  z_stream zs{};

 private:
  bool _ok = false;
};

}  // namespace

InflateResult InflateAll(const unsigned char* in, uint64_t in_size, int window_bits,
                         uint64_t max_out, uint64_t size_hint, bool gzip_members) {
  // zlib counts in 32-bit units, so both sides are handed over in slices.
  constexpr uint64_t kSlice = 1u << 30;
  InflateResult result;
  InflateStream stream(window_bits);
  if (!stream.ok()) {
    result.status = InflateStatus::Corrupt;
    result.message = "zlib could not start a stream";
    return result;
  }
  z_stream& zs = stream.zs;

  std::vector<unsigned char>& out = result.bytes;
  // One byte beyond the limit is room enough to notice that the stream runs over it.
  const uint64_t capacity_limit = max_out + 1;
  // Clamping to at least 1 gives the doubling something to grow from. With hint 0 and max_out 100,
  // the buffer grows as 1, 2, 4, … 64, then is capped at 101.
  out.resize(static_cast<size_t>(std::clamp<uint64_t>(size_hint, 1, capacity_limit)));
  uint64_t in_pos = 0;   // input handed to zlib so far
  uint64_t out_pos = 0;  // output produced so far

  for (;;) {
    // A new input slice is handed over only once zlib has consumed the previous one.
    if (zs.avail_in == 0 && in_pos < in_size) {
      const uint64_t n = std::min(in_size - in_pos, kSlice);
      zs.next_in = const_cast<unsigned char*>(in + in_pos);
      zs.avail_in = static_cast<uInt>(n);
      in_pos += n;
    }
    // A full buffer already at max_out + 1 means the stream wants still more output, so the result
    // is TooLarge; otherwise the buffer doubles, clipped to that cap.
    if (out_pos == out.size()) {
      if (out.size() >= capacity_limit) {
        result.status = InflateStatus::TooLarge;
        return result;
      }
      out.resize(static_cast<size_t>(std::min<uint64_t>(capacity_limit, out.size() * 2)));
    }
    zs.next_out = out.data() + out_pos;
    const uInt room = static_cast<uInt>(std::min<uint64_t>(out.size() - out_pos, kSlice));
    zs.avail_out = room;

    const int ret = inflate(&zs, Z_NO_FLUSH);
    out_pos += room - zs.avail_out;
    // Output reaches max_out + 1 only when the stream exceeds the limit, and that one extra byte
    // is the evidence.
    if (out_pos > max_out) {
      out.resize(static_cast<size_t>(out_pos));
      result.status = InflateStatus::TooLarge;
      return result;
    }

    if (ret == Z_STREAM_END) {
      // This counts the unread bytes in zlib's current slice plus the slices not yet handed over.
      const uint64_t left = zs.avail_in + (in_size - in_pos);
      if (left == 0) break;
      const unsigned char* next = zs.next_in;
      // A gzip magic right after a member resets the stream and appends the next member to the
      // same output; anything else is trailing data.
      if (gzip_members && left >= 2 && next[0] == 0x1F && next[1] == 0x8B &&
          inflateReset(&zs) == Z_OK) {
        continue;
      }
      out.resize(static_cast<size_t>(out_pos));
      result.status = InflateStatus::TrailingData;
      result.trailing = left;
      return result;
    }
    if (ret == Z_OK) continue;
    // Here zlib wants more input and none remains, so the stream ends early.
    if (ret == Z_BUF_ERROR && zs.avail_in == 0 && in_pos == in_size) {
      out.resize(static_cast<size_t>(out_pos));
      result.status = InflateStatus::Truncated;
      return result;
    }
    if (ret == Z_BUF_ERROR) continue;  // no output room: the next round grows the buffer
    out.resize(static_cast<size_t>(out_pos));
    result.status = InflateStatus::Corrupt;
    // zs.msg may be null, so the bare return code is used in its place.
    result.message = zs.msg ? zs.msg : ("zlib error " + std::to_string(ret));
    return result;
  }
  out.resize(static_cast<size_t>(out_pos));
  return result;
}

}  // namespace datafile_detail
