// Writer of AVI 1.0 files (RIFF 'AVI ') with uncompressed streams: 24-bit bottom-up
// frames and PCM sound. Streams and their formats may be added while the file is open and
// even after samples of other streams were written; the headers, counts and the 'idx1'
// index are written when the file is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wave_format.h"

namespace platform {

constexpr uint32_t FourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

inline constexpr uint32_t kAviStreamVideo = FourCC("vids");
inline constexpr uint32_t kAviStreamAudio = FourCC("auds");
// The handler code of uncompressed frames.
inline constexpr uint32_t kAviHandlerUncompressed = FourCC("DIB ");

// What a stream header says about a stream; everything not named here is written as 0.
struct AviStreamInfo {
  uint32_t type = 0;     // kAviStreamVideo or kAviStreamAudio
  uint32_t handler = 0;  // four-character code, 0 for none
  // Samples per second are rate / scale: a frame rate for video, a sample rate for sound.
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t suggested_buffer_size = 0;
  uint32_t quality = 0;
  uint32_t sample_size = 0;  // 0: one sample per chunk (video); else bytes of one sample
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // frame rectangle, 16 bits each in the file
  std::string name;  // at most 63 characters are kept
};

// A bitmap-info header of 40 bytes without colour table. Only uncompressed 24-bit
// frames are written, so compression must be 0 and bit_count 24.
struct AviBitmapHeader {
  int32_t width = 0;
  int32_t height = 0;  // positive: rows stored bottom row first
  uint16_t planes = 1;
  uint16_t bit_count = 24;
  uint32_t compression = 0;
  uint32_t size_image = 0;  // 0 is replaced by the computed size
  int32_t x_pels_per_meter = 0;
  int32_t y_pels_per_meter = 0;
  uint32_t colors_used = 0;
  uint32_t colors_important = 0;
};

// Bytes of one stored row of a frame: rows of bitmaps are padded to a multiple of 4 bytes.
constexpr int64_t AviRowStride(int64_t width, int bits_per_pixel = 24) {
  return (width * bits_per_pixel + 31) / 32 * 4;
}

class AviFile;

// Lets only AviFile construct files and streams while std::make_unique does the allocating.
class AviKey {
  friend class AviFile;
  AviKey() = default;
};

// A stream of an open AviFile. The file owns it; the pointer is valid until the file is
// closed or destroyed.
class AviStream {
 public:
  AviStream(AviKey, AviFile& file, int index, AviStreamInfo info);
  AviStream(const AviStream&) = delete;
  AviStream& operator=(const AviStream&) = delete;

  // The format may be set until the first sample is written; the type must match the stream.
  bool SetFormat(const AviBitmapHeader& format);
  bool SetFormat(const WaveFormat& format);

  // Appends `samples` samples starting at sample number `start`, which must be the
  // stream's current length: the file format stores samples in order. A video chunk holds
  // one frame of exactly the format's image size; a sound chunk holds whole sample frames.
  // Returns the number of bytes stored, 0 when nothing was written (see AviFile::error).
  int32_t Write(int32_t start, int32_t samples, const void* data, int32_t bytes);

  const AviStreamInfo& info() const { return _info; }
  // Samples written so far: frames for video, sample frames for sound.
  int64_t length() const { return _length; }
  int index() const { return _index; }

 private:
  friend class AviFile;

  AviFile& _file;
  int _index;
  AviStreamInfo _info;
  std::vector<uint8_t> _format;  // the 'strf' contents, empty until set
  uint32_t _frame_bytes = 0;     // video: size of one stored frame
  int32_t _width = 0, _height = 0;
  int64_t _length = 0;
  uint32_t _largest_chunk = 0;
  uint32_t _chunk_id;  // "00db", "01wb", ...
};

class AviFile {
 public:
  // Creates or truncates the file. Null on failure, with the reason in *error when given.
  static std::unique_ptr<AviFile> Create(const std::string& path, std::string* error = nullptr);

  AviFile(AviKey, std::string path, int fd);
  // Closes the file if Close was not called; a failure then goes unreported.
  ~AviFile();
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  // Adds a stream. Null when the type is unknown, scale or rate is 0, the rectangle does
  // not fit 16 bits, or the file already holds the largest number of streams.
  AviStream* CreateStream(const AviStreamInfo& info);

  // Writes the index and the final headers and closes the file. Its streams stay valid
  // objects until the file is destroyed, but refuse further writes. False when the index or
  // the headers could not be written; calling it again returns the same answer.
  bool Close();

  const std::string& path() const { return _path; }
  // The reason of the last failure, empty while none happened.
  const std::string& error() const { return _error; }
  size_t stream_count() const { return _streams.size(); }

  static constexpr size_t kMaxStreams = 16;

 private:
  friend class AviStream;
  struct IndexEntry {
    uint32_t chunk_id;
    uint32_t offset;  // of the chunk header, counted from the 'movi' list type
    uint32_t size;
  };

  bool WriteAt(uint64_t offset, const void* data, size_t size);
  bool AppendChunk(AviStream& stream, const void* data, uint32_t size);
  std::vector<uint8_t> BuildHeader() const;
  bool Fail(std::string message);

  std::string _path;
  int _fd;
  std::string _error;
  bool _closed_ok = false;
  std::vector<std::unique_ptr<AviStream>> _streams;
  std::vector<IndexEntry> _index;
  uint64_t _end;  // where the next chunk of the 'movi' list goes
};

}  // namespace platform
