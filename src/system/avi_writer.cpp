#include "system/avi_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "util/log.h"

namespace {
constexpr size_t kMaxPathChars = 259;
}

AVIWriter::~AVIWriter() { cleanup(); }

void AVIWriter::init(const std::string& name, float frames_per_second) {
  std::lock_guard guard(lock);
  cleanup();
  width = height = 0;
  frame_counter = audio_sample_counter = 0;
  fps = frames_per_second;

  std::string base = name.substr(0, kMaxPathChars);
  const size_t folder_end = base.find_last_of("/\\");
  const size_t dot = base.rfind('.');
  // A dot inside a folder name is not an extension.
  if (dot != std::string::npos && (folder_end == std::string::npos || dot > folder_end)) {
    base.resize(dot);
  }
  std::memset(base_name, 0, sizeof base_name);
  std::memcpy(base_name, base.data(), base.size());

  part = 1;
  handler = -1;
  quality = 100;
  is_open = false;
  video_format_set = false;
}

std::string AVIWriter::file_name() const {
  std::string name = fmt::format("{}.{:02d}.avi", base_name, part);
  if (name.size() > kMaxPathChars) name.resize(kMaxPathChars);
  return name;
}

int64_t AVIWriter::frame_bytes() const {
  return platform::AviRowStride(width) * static_cast<int64_t>(height);
}

bool AVIWriter::open() {
  std::lock_guard guard(lock);
  // Whatever is still open is finished first, so its streams never outlive their file.
  if (file) cleanup();
  bytes_written = 0;

  file = platform::AviFile::Create(file_name());
  if (!file) return false;

  platform::AviStreamInfo video;
  video.type = platform::kAviStreamVideo;
  video.handler = 0;
  // Rate over scale keeps four decimals of a fractional frame rate.
  video.scale = 10000;
  video.rate = static_cast<uint32_t>(std::max(0.0, static_cast<double>(fps) * 10000.0 + 0.5));
  const int64_t frame = frame_bytes();
  video.suggested_buffer_size =
      frame > 0 ? static_cast<uint32_t>(std::min<int64_t>(frame, std::numeric_limits<uint32_t>::max()))
                : 0;
  video.right = width;
  video.bottom = height;
  video.name = "Video";
  video_stream = file->CreateStream(video);
  if (!video_stream) {
    cleanup();
    return false;
  }

  // There is no codec to choose from: asking the user amounts to choosing plain frames,
  // and that choice is kept for the following parts like any other answer would be.
  if (handler == -1) handler = static_cast<int32_t>(platform::kAviHandlerUncompressed);
  const uint32_t chosen =
      handler == 0 ? platform::kAviHandlerUncompressed : static_cast<uint32_t>(handler);
  if (chosen != platform::kAviHandlerUncompressed) {
    cleanup();
    return false;
  }
  is_open = true;
  return true;
}

void AVIWriter::cleanup() {
  std::lock_guard guard(lock);
  try {
    // The streams belong to the file and end with it.
    audio_stream = nullptr;
    video_stream = nullptr;
    if (file) {
      if (!file->Close()) Log("AVIWriter: {} is incomplete: {}", file->path(), file->error());
      file.reset();
    }
  } catch (...) {
    std::fputs("AVIWriter: Exception in cleanup\n", stdout);
    std::fflush(stdout);
    file.reset();
  }
  is_open = false;
}

bool AVIWriter::set_video_format() {
  std::lock_guard guard(lock);
  if (!file) return false;
  platform::AviBitmapHeader format;
  format.width = width;
  format.height = height;  // positive: bottom row first, as read back from the framebuffer
  format.planes = 1;
  format.bit_count = 24;
  format.compression = 0;
  if (!video_stream || !video_stream->SetFormat(format)) {
    cleanup();
    return false;
  }
  frame_counter = 0;
  video_format_set = true;
  return true;
}

bool AVIWriter::add_audio_stream(const platform::WaveFormat& format) {
  std::lock_guard guard(lock);
  if (!file) return false;
  platform::AviStreamInfo audio;
  audio.type = platform::kAviStreamAudio;
  audio.handler = 0;
  audio.scale = 1;
  audio.rate = format.samples_per_sec;
  audio.suggested_buffer_size = format.avg_bytes_per_sec;
  audio.sample_size = format.block_align;
  audio.name = "Audio";
  audio_stream = file->CreateStream(audio);
  if (!audio_stream || !audio_stream->SetFormat(format)) {
    cleanup();
    return false;
  }
  audio_sample_counter = 0;
  audio_block_align = format.block_align;
  return true;
}

bool AVIWriter::write_frame(const void* pixels) {
  std::lock_guard guard(lock);
  if (frame_counter == 0 && !video_format_set) {
    if (width == 0 || height == 0 || !set_video_format()) return false;
  }
  if (!video_format_set || !video_stream) return false;

  // Split before the write, so a file never starts a frame at or beyond the threshold.
  if (bytes_written >= split_threshold) {
    const bool had_audio = audio_stream != nullptr;
    cleanup();
    ++part;
    // A failure here leaves no video stream and the write below reports it.
    open();
    set_video_format();
    if (had_audio) add_audio_stream(audio_format);
  }

  int32_t count = 0;
  const int64_t size = frame_bytes();
  if (video_stream && size <= std::numeric_limits<int32_t>::max()) {
    count = video_stream->Write(frame_counter, 1, pixels, static_cast<int32_t>(size));
  }
  ++frame_counter;
  bytes_written += count;
  return count != 0;
}
