/*
 * Writes an uncompressed AVI 1.0 file through a descriptor. Create writes an empty header of fixed
 * size, CreateStream adds streams, SetFormat fixes each stream's format, and Write appends one
 * chunk at a time behind the 'movi' list while AppendChunk records an index entry for it. Close
 * writes the 'idx1' index at the end, rewrites the header with the final lengths and sizes, and
 * cuts the file to length. Every failure stores its text through Fail, and the method then returns
 * false, 0 or null.
 */
#include "platform/avi.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The headers are rewritten in place when the file closes, but streams may be added after
// sample data has followed them, so the header area has a fixed size: the 'hdrl' list,
// then a 'JUNK' chunk filling the rest. The 'movi' list starts right behind it.
constexpr uint64_t kHeaderReserve = 4096;
// The 'movi' list header sits at 4096, its size field at 4100 and its type at 4104.
constexpr uint64_t kMoviListAt = kHeaderReserve;
// Index offsets count from the list type 'movi', as the readers of AVI 1.0 files expect.
constexpr uint64_t kMoviTypeAt = kMoviListAt + 8;
// The first chunk starts at 4108, which is where _end begins.
constexpr uint64_t kFirstChunkAt = kMoviListAt + 12;

constexpr size_t kAvihSize = 56;
constexpr size_t kStrhSize = 56;
constexpr size_t kBitmapHeaderSize = 40;
constexpr size_t kWaveFormatSize = 18;
// CreateStream cuts longer names to 63 bytes so that the name and its NUL fit.
constexpr size_t kMaxNameBytes = 64;  // including the terminating NUL

// Worst case of the 'hdrl' list: RIFF header, list header, 'avih', and per stream a 'strl'
// list with 'strh', the larger format and the longest name, plus the smallest 'JUNK' chunk.
constexpr uint64_t kLargestHeader =
    12 + 12 + (8 + kAvihSize) +
    AviFile::kMaxStreams * (12 + (8 + kStrhSize) + (8 + kBitmapHeaderSize) + (8 + kMaxNameBytes)) +
    8;
// BuildHeader fills the space up to kHeaderReserve with JUNK zeros; this check keeps the largest
// possible 'hdrl' list, plus the JUNK header, inside that space.
static_assert(kLargestHeader <= kHeaderReserve);

// Everything in a RIFF file is addressed with 32-bit sizes.
constexpr uint64_t kLargestFile = std::numeric_limits<uint32_t>::max();

// Written into the 'avih' flags, so readers know that an 'idx1' index follows the 'movi' list.
constexpr uint32_t kAvifHasIndex = 0x10;
// Set on every index entry that Close writes.
constexpr uint32_t kIndexKeyFrame = 0x10;

// Builds little-endian RIFF structures in memory, and fills in chunk sizes after the chunk's
// contents are known.
class Bytes {
 public:
  void u16(uint16_t v) {
    _b.push_back(static_cast<uint8_t>(v));
    _b.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) _b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Keeps only the low 16 bits, so -1 becomes FF FF. CreateStream checks the frame rectangle with
  // FitsInt16 first, so nothing is lost.
  void i16(int32_t v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    _b.insert(_b.end(), p, p + size);
  }
  void zeros(size_t n) { _b.insert(_b.end(), n, 0); }
  size_t size() const { return _b.size(); }
  // Starts a chunk or list and returns where its size goes.
  size_t begin_chunk(uint32_t id) {
    u32(id);
    const size_t at = _b.size();
    u32(0);
    return at;
  }
  // Fills in the size of a chunk started at `at` and adds the pad byte of odd sizes.
  void end_chunk(size_t at) {
    const auto size = static_cast<uint32_t>(_b.size() - at - 4);
    for (int i = 0; i < 4; ++i) _b[at + i] = static_cast<uint8_t>(size >> (8 * i));
    if (size & 1) _b.push_back(0);
  }
  std::vector<uint8_t>& data() { return _b; }

 private:
  std::vector<uint8_t> _b;
};

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

bool FitsInt16(int32_t v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// Two decimal digits of the stream index, then the kind. Example: stream 1 as video gives "01db",
// and stream 0 as audio gives "00wb".
uint32_t ChunkId(int stream_index, uint32_t type) {
  const char tens = static_cast<char>('0' + stream_index / 10);
  const char ones = static_cast<char>('0' + stream_index % 10);
  // Uncompressed frames are "db" chunks, sound "wb" chunks.
  const char kind[5] = {tens, ones, type == kAviStreamVideo ? 'd' : 'w', 'b', 0};
  return FourCC(kind);
}

}  // namespace

// ---- AviStream ----------------------------------------------------------------------------

AviStream::AviStream(AviKey, AviFile& file, int index, AviStreamInfo info)
    : _file(file), _index(index), _info(std::move(info)), _chunk_id(ChunkId(index, _info.type)) {}

// Accepts only uncompressed 24-bit frames and stores them as the 40-byte 'strf' payload. A
// negative height marks top-down rows; it is kept as given in the header, but _height holds its
// absolute value.
bool AviStream::SetFormat(const AviBitmapHeader& format) {
  if (_info.type != kAviStreamVideo) return _file.Fail("a frame format needs a video stream");
  if (_length != 0) return _file.Fail("the format cannot change after frames were written");
  if (format.width <= 0 || format.height == 0 || format.planes != 1 || format.bit_count != 24 ||
      format.compression != 0) {
    return _file.Fail("only uncompressed 24-bit frames of a positive size can be written");
  }
  // The size is computed in 64 bits from the absolute height, so top-down and bottom-up frames of
  // the same size agree and the product cannot overflow before the int32 check.
  const int64_t image = AviRowStride(format.width) * std::abs(static_cast<int64_t>(format.height));
  if (image > std::numeric_limits<int32_t>::max()) return _file.Fail("the frame is too large");
  if (format.size_image != 0 && format.size_image != image) {
    return _file.Fail("the image size does not match rows padded to 4 bytes");
  }
  Bytes b;
  b.u32(kBitmapHeaderSize);
  b.i32(format.width);
  b.i32(format.height);
  b.u16(format.planes);
  b.u16(format.bit_count);
  b.u32(format.compression);
  b.u32(static_cast<uint32_t>(image));
  b.i32(format.x_pels_per_meter);
  b.i32(format.y_pels_per_meter);
  b.u32(format.colors_used);
  b.u32(format.colors_important);
  _format = std::move(b.data());
  _frame_bytes = static_cast<uint32_t>(image);
  _width = format.width;
  _height = static_cast<int32_t>(std::abs(static_cast<int64_t>(format.height)));
  return true;
}

// Stores an 18-byte PCM format with a zero extra size. The block align must equal channels × bytes
// per sample; for stereo 16-bit that is 2 × 16 / 8 = 4.
bool AviStream::SetFormat(const WaveFormat& format) {
  if (_info.type != kAviStreamAudio) return _file.Fail("a sound format needs an audio stream");
  if (_length != 0) return _file.Fail("the format cannot change after samples were written");
  if (format.format_tag != kWaveFormatPcm || format.channels == 0 ||
      format.samples_per_sec == 0 || format.bits_per_sample == 0 ||
      format.bits_per_sample % 8 != 0 || format.extra_size != 0 ||
      format.block_align != format.channels * format.bits_per_sample / 8) {
    return _file.Fail("only PCM sound with whole-byte samples can be written");
  }
  // The stream header counts sample frames, so its sample size must be one frame.
  if (_info.sample_size != format.block_align) {
    return _file.Fail("the stream's sample size differs from the block align");
  }
  Bytes b;
  b.u16(format.format_tag);
  b.u16(format.channels);
  b.u32(format.samples_per_sec);
  b.u32(format.avg_bytes_per_sec);
  b.u16(format.block_align);
  b.u16(format.bits_per_sample);
  b.u16(format.extra_size);
  _format = std::move(b.data());
  return true;
}

// Returns the number of bytes written, or 0 after recording the reason. `start` must equal the
// count already written, so chunks can only be appended in order. Audio example: 1024 stereo
// 16-bit frames must come as 4096 bytes.
int32_t AviStream::Write(int32_t start, int32_t samples, const void* data, int32_t bytes) {
  if (_file._fd < 0) return _file.Fail("the file is closed"), 0;
  if (_format.empty()) return _file.Fail("the stream has no format yet"), 0;
  if (start != _length) {
    return _file.Fail("samples must be written in order, without gaps or overwrites"), 0;
  }
  if (data == nullptr || samples <= 0 || bytes <= 0) return _file.Fail("nothing to write"), 0;
  if (_info.type == kAviStreamVideo) {
    if (samples != 1 || static_cast<uint32_t>(bytes) != _frame_bytes) {
      return _file.Fail("a video chunk holds one frame of the format's image size"), 0;
    }
  } else if (static_cast<int64_t>(bytes) != static_cast<int64_t>(samples) * _info.sample_size) {
    return _file.Fail("the byte count does not match the number of sample frames"), 0;
  }
  // AppendChunk has already stored the reason.
  if (!_file.AppendChunk(*this, data, static_cast<uint32_t>(bytes))) return 0;
  _length += samples;
  // BuildHeader uses the largest chunk as the smallest suggested buffer size.
  _largest_chunk = std::max(_largest_chunk, static_cast<uint32_t>(bytes));
  return bytes;
}

// ---- AviFile ------------------------------------------------------------------------------

AviFile::AviFile(AviKey, std::string path, int fd) : _path(std::move(path)), _fd(fd), _end(kFirstChunkAt) {}

AviFile::~AviFile() {
  try {
    Close();
  } catch (...) {
    // Close only throws when memory runs out; the descriptor must still be released.
    if (_fd >= 0) ::close(_fd);
  }
}

std::unique_ptr<AviFile> AviFile::Create(const std::string& path, std::string* error) {
  // O_TRUNC empties an existing file; the mode 0666 is still reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = "cannot create " + path + ": " + ErrnoText(errno);
    return nullptr;
  }
  // If the header write fails, returning null destroys the file, and its destructor releases the
  // descriptor.
  auto file = std::make_unique<AviFile>(AviKey(), path, fd);
  // Writing the empty layout now claims the header space and finds a full disk early.
  const std::vector<uint8_t> header = file->BuildHeader();
  if (!file->WriteAt(0, header.data(), header.size())) {
    if (error) *error = file->error();
    return nullptr;
  }
  return file;
}

AviStream* AviFile::CreateStream(const AviStreamInfo& info) {
  if (_fd < 0) return Fail("the file is closed"), nullptr;
  if (_streams.size() >= kMaxStreams) return Fail("too many streams"), nullptr;
  if (info.type != kAviStreamVideo && info.type != kAviStreamAudio) {
    return Fail("only video and audio streams can be written"), nullptr;
  }
  if (info.scale == 0 || info.rate == 0) return Fail("a stream needs a non-zero rate and scale"), nullptr;
  if (!FitsInt16(info.left) || !FitsInt16(info.top) || !FitsInt16(info.right) ||
      !FitsInt16(info.bottom)) {
    return Fail("the frame rectangle does not fit 16 bits"), nullptr;
  }
  // The name is cut to 63 bytes so that BuildHeader can write it with its NUL within
  // kMaxNameBytes.
  AviStreamInfo stored = info;
  if (stored.name.size() >= kMaxNameBytes) stored.name.resize(kMaxNameBytes - 1);
  // The index is the stream's position in _streams, and it becomes the digits of its chunk id.
  const int index = static_cast<int>(_streams.size());
  _streams.push_back(std::make_unique<AviStream>(AviKey(), *this, index, std::move(stored)));
  return _streams.back().get();
}

// Always false, so callers can write `return Fail(...), 0` or `, nullptr` to fail in one line.
bool AviFile::Fail(std::string message) {
  _error = std::move(message);
  return false;
}

// Loops until all bytes are written, because pwrite may write only part of them. An EINTR retries
// the call, and a zero result is an error, because retrying it could loop forever.
bool AviFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(_fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot write " + _path + ": " + ErrnoText(errno));
    }
    if (n == 0) return Fail("cannot write " + _path + ": no progress");
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool AviFile::AppendChunk(AviStream& stream, const void* data, uint32_t size) {
  // Chunks are padded to even sizes; for example, 5 bytes take 6 on disk.
  const uint64_t padded = size + (size & 1u);
  const uint64_t new_end = _end + 8 + padded;
  // Leave room for this chunk's index entry and the index header at the end.
  if (new_end + 8 + 16 * (_index.size() + 1) > kLargestFile) {
    return Fail("the file would exceed the 4 GiB that 32-bit RIFF sizes can describe");
  }
  uint8_t header[8];
  std::memcpy(header, &stream._chunk_id, 4);
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  const uint8_t pad = 0;
  // A failed write leaves _end where it was, so the next chunk overwrites the remains and
  // Close cuts off whatever lies beyond the last complete chunk.
  if (!WriteAt(_end, header, sizeof header) || !WriteAt(_end + 8, data, size) ||
      ((size & 1u) && !WriteAt(_end + 8 + size, &pad, 1))) {
    return false;
  }
  // The offset is counted from the 'movi' type at 4104, so the first chunk at 4108 is recorded as
  // 4.
  _index.push_back({stream._chunk_id, static_cast<uint32_t>(_end - kMoviTypeAt), size});
  _end = new_end;
  return true;
}

// Serialises everything before the first chunk, from the current state: stream lengths, formats
// and _end. The first video stream supplies the frame timing and size in 'avih'.
std::vector<uint8_t> AviFile::BuildHeader() const {
  const AviStream* video = nullptr;
  for (const auto& s : _streams) {
    if (s->_info.type == kAviStreamVideo) {
      video = s.get();
      break;
    }
  }
  auto buffer_size = [](const AviStream& s) {
    return std::max(s._info.suggested_buffer_size, s._largest_chunk);
  };

  // The same end that Close computes: 8 bytes of 'idx1' header plus 16 per entry.
  const uint64_t file_end = _end + 8 + 16 * _index.size();
  Bytes b;
  b.u32(FourCC("RIFF"));
  // The RIFF size leaves out the 8 bytes of the "RIFF" id and the size itself.
  b.u32(static_cast<uint32_t>(file_end - 8));
  b.u32(FourCC("AVI "));

  const size_t hdrl = b.begin_chunk(FourCC("LIST"));
  b.u32(FourCC("hdrl"));

  const size_t avih = b.begin_chunk(FourCC("avih"));
  uint32_t micro_sec_per_frame = 0;
  int32_t width = 0, height = 0;
  if (video) {
    // Example: scale 1 and rate 30 give round(1e6 / 30) = 33333 microseconds.
    micro_sec_per_frame = static_cast<uint32_t>(
        std::llround(1e6 * video->_info.scale / static_cast<double>(video->_info.rate)));
    if (!video->_format.empty()) {
      width = video->_width;
      height = video->_height;
    } else {
      width = video->_info.right - video->_info.left;
      height = video->_info.bottom - video->_info.top;
    }
  }
  double max_bytes_per_sec = 0;
  uint32_t suggested = 0;
  for (const auto& s : _streams) {
    // A stream with a fixed sample size counts that size per sample; otherwise its buffer size
    // stands in. Example: rate 44100, scale 1 and sample_size 4 add 176400 bytes per second.
    const double samples_per_sec = s->_info.rate / static_cast<double>(s->_info.scale);
    const double sample_bytes = s->_info.sample_size ? s->_info.sample_size : buffer_size(*s);
    max_bytes_per_sec += samples_per_sec * sample_bytes;
    suggested = std::max(suggested, buffer_size(*s));
  }
  b.u32(micro_sec_per_frame);
  // The value is clamped so that the conversion to 32 bits cannot overflow.
  b.u32(static_cast<uint32_t>(std::min(max_bytes_per_sec, static_cast<double>(kLargestFile))));
  b.u32(0);  // padding granularity
  b.u32(kAvifHasIndex);
  b.u32(video ? static_cast<uint32_t>(video->_length) : 0);
  b.u32(0);  // initial frames
  b.u32(static_cast<uint32_t>(_streams.size()));
  b.u32(suggested);
  b.i32(width);
  b.i32(height);
  b.zeros(16);  // reserved
  b.end_chunk(avih);

  for (const auto& s : _streams) {
    const AviStreamInfo& info = s->_info;
    const size_t strl = b.begin_chunk(FourCC("LIST"));
    b.u32(FourCC("strl"));
    const size_t strh = b.begin_chunk(FourCC("strh"));
    b.u32(info.type);
    b.u32(info.handler);
    b.u32(0);  // flags
    b.u16(0);  // priority
    b.u16(0);  // language
    b.u32(0);  // initial frames
    b.u32(info.scale);
    b.u32(info.rate);
    b.u32(0);  // start
    b.u32(static_cast<uint32_t>(s->_length));
    b.u32(buffer_size(*s));
    b.u32(info.quality);
    b.u32(info.sample_size);
    b.i16(info.left);
    b.i16(info.top);
    b.i16(info.right);
    b.i16(info.bottom);
    b.end_chunk(strh);
    if (!s->_format.empty()) {
      const size_t strf = b.begin_chunk(FourCC("strf"));
      b.raw(s->_format.data(), s->_format.size());
      b.end_chunk(strf);
    }
    if (!info.name.empty()) {
      const size_t strn = b.begin_chunk(FourCC("strn"));
      b.raw(info.name.c_str(), info.name.size() + 1);
      b.end_chunk(strn);
    }
    b.end_chunk(strl);
  }
  b.end_chunk(hdrl);

  // The JUNK contents are sized so that the header ends exactly at kHeaderReserve, where the
  // 'movi' list begins.
  const size_t junk = b.begin_chunk(FourCC("JUNK"));
  b.zeros(kHeaderReserve - b.size());
  b.end_chunk(junk);

  b.u32(FourCC("LIST"));
  // Counts from the 'movi' type to _end, so a file without chunks gives 4108 - 4104 = 4.
  b.u32(static_cast<uint32_t>(_end - kMoviTypeAt));
  b.u32(FourCC("movi"));
  return std::move(b.data());
}

// Can be called more than once: after the first call it returns that call's result.
bool AviFile::Close() {
  if (_fd < 0) return _closed_ok;
  Bytes idx;
  const size_t idx1 = idx.begin_chunk(FourCC("idx1"));
  for (const IndexEntry& e : _index) {
    idx.u32(e.chunk_id);
    idx.u32(kIndexKeyFrame);  // uncompressed frames and PCM: every chunk stands alone
    idx.u32(e.offset);
    idx.u32(e.size);
  }
  idx.end_chunk(idx1);
  const uint64_t file_end = _end + idx.size();
  const std::vector<uint8_t> header = BuildHeader();
  // The index goes behind the last complete chunk, and only then is the header rewritten with the
  // final lengths.
  bool ok = WriteAt(_end, idx.data().data(), idx.size()) &&
            WriteAt(0, header.data(), header.size());
  // Removes anything beyond the index, such as the remains of a failed chunk write past _end.
  if (ok && ::ftruncate(_fd, static_cast<off_t>(file_end)) != 0) {
    ok = Fail("cannot set the size of " + _path + ": " + ErrnoText(errno));
  }
  // The descriptor is closed even after a failure. An error from close is reported only when
  // nothing failed before it.
  if (::close(_fd) != 0 && ok) ok = Fail("cannot close " + _path + ": " + ErrnoText(errno));
  _fd = -1;
  _closed_ok = ok;
  return ok;
}

}  // namespace platform
