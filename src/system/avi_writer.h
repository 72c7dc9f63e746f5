// Records the rendered show in video-dump mode: numbered AVI files "<base>.01.avi",
// "<base>.02.avi", ... with uncompressed 24-bit frames and the soundtrack as PCM, starting
// the next file once a file has taken in split_threshold bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/avi.h"
#include "platform/clock.h"
#include "platform/wave_format.h"

// The owner drives it like this:
//   init(title + ".avi", 30); set width and height; open(); copy the soundtrack's format
//   into audio_format; then per frame write_frame(pixels) and, holding `lock`, the sound:
//     if (!audio_stream && !add_audio_stream(audio_format)) -> failure
//     int32_t bytes = audio_stream->Write(audio_sample_counter, frames, samples,
//                                         frames * audio_block_align);
//     if (bytes == 0) -> failure
//     audio_sample_counter += frames; bytes_written += bytes;
//   and cleanup() at the end. Every call reports failure by its result; one that fails
//   after the file was opened has already closed the writer.
// A split re-creates the audio stream from audio_format, so the owner must keep it set.
class AVIWriter {
 public:
  static constexpr int32_t kDefaultSplitThreshold = 0x70800000;

  AVIWriter() = default;
  ~AVIWriter();
  AVIWriter(const AVIWriter&) = delete;
  AVIWriter& operator=(const AVIWriter&) = delete;

  // Closes anything open and starts over with part 1. The extension of `name` (the part
  // after its last dot, if that dot lies in the last path component) is dropped.
  void init(const std::string& name, float frames_per_second);
  // Creates the file of the current part with its video stream.
  bool open();
  // Closes the current file, finishing its headers; safe to call at any time.
  void cleanup();
  // Fixes the frame format from width and height.
  bool set_video_format();
  // Adds a sound stream to the current file and restarts the sample counter.
  bool add_audio_stream(const platform::WaveFormat& format);
  // Writes one frame: frame_bytes() bytes, blue-green-red, bottom row first, each row
  // padded to a multiple of 4 bytes (an OpenGL read-back with the default pack alignment).
  bool write_frame(const void* pixels);

  // "<base>.<part, at least two digits>.avi", cut to 259 characters.
  std::string file_name() const;
  // Bytes of one frame as write_frame expects it.
  int64_t frame_bytes() const;

  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_counter = 0;         // next frame of the current file
  int32_t audio_sample_counter = 0;  // next sample frame of the current file; the owner advances it
  int32_t audio_block_align = 0;
  float fps = 0.0f;

  platform::RecursiveLock lock;
  std::unique_ptr<platform::AviFile> file;
  // Both belong to `file`; null when absent.
  platform::AviStream* video_stream = nullptr;
  platform::AviStream* audio_stream = nullptr;
  platform::WaveFormat audio_format{};  // set by the owner, used again at every split
  char base_name[260] = {};
  int32_t part = 1;
  // A four-character code: 0 or the uncompressed code write plain frames; -1 would let the
  // user choose, and the only choice there is is uncompressed frames.
  int32_t handler = -1;
  int32_t quality = 100;
  int32_t bytes_written = 0;  // to the current file, sound included
  bool is_open = false;
  bool video_format_set = false;
  // The file is split before the first frame written at or above this byte count.
  int32_t split_threshold = kDefaultSplitThreshold;
};
