// The soundtrack's audio layer: decodes a whole MP3 or Ogg Vorbis file held in memory
// into 16-bit samples, plays them through SDL2 with a position that advances smoothly and
// stops at the end of the song, and takes 2048-point spectra of the decoded song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wave_format.h"

namespace platform {

struct DecodedAudio {
  uint32_t rate = 0;             // frames per second, as in the file
  uint16_t channels = 0;         // as in the file; nothing is up- or down-mixed
  std::vector<int16_t> samples;  // interleaved
};

struct DecodeResult {
  DecodedAudio audio;
  bool opened = false;  // false: the bytes are no stream we can read at all
  std::string error;    // empty on success; otherwise names the file and what is wrong
  bool ok() const { return error.empty(); }
};

// Byte positions are 32-bit in the music object, so no song may decode to more.
inline constexpr uint64_t kMaxDecodedBytes = 0x7fffffff;

// Decodes all of a file: Ogg Vorbis when it starts with the Ogg capture pattern, MP3
// otherwise. `name` is only used in error texts.
DecodeResult DecodeAudio(const unsigned char* bytes, size_t size, const std::string& name,
                         uint64_t max_decoded_bytes = kMaxDecodedBytes);

// Starts SDL's audio subsystem unless it already runs. False, with SDL's reason in *error,
// when it cannot be started.
bool InitAudio(std::string* error);

// 1024 magnitudes of a 2048-point FFT over the channel mean of interleaved 16-bit samples.
class Spectrum {
 public:
  static constexpr int kSize = 2048;
  static constexpr int kBins = 1024;

  Spectrum();
  ~Spectrum();
  Spectrum(const Spectrum&) = delete;
  Spectrum& operator=(const Spectrum&) = delete;

  // The window starts at `first_frame`; frames before the song or after its end count
  // as silence, so any frame number is safe.
  void compute(const int16_t* samples, size_t frames, int channels, int64_t first_frame,
               float* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// Plays a decoded song on the default output device. Positions are byte offsets of the
// interleaved 16-bit samples, always on a frame boundary.
//
// While playing, the position follows the monotonic clock from the moment of the last
// start, resume or seek, and the device callback reads the samples at that position
// (re-aligning its read cursor when the device's own pacing drifts away). SDL's dummy and
// disk drivers call back on a sleep loop that runs slower than real time and sometimes
// stalls for a hundred milliseconds; the show's clock must not inherit that.
class AudioPlayer {
 public:
  // Null, with the reason in *error, when no output device can be opened.
  static std::unique_ptr<AudioPlayer> Open(DecodedAudio audio, std::string* error);

  // Only Open can make the key, so only Open constructs players.
  class Key {
    friend class AudioPlayer;
    Key() = default;
  };
  AudioPlayer(Key, DecodedAudio audio);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Resumes from the current position; at the end of the song it starts again from the
  // beginning. False only for a song without samples.
  bool play();
  void pause();
  // Playing and not yet at the end.
  bool is_playing() const;

  int64_t position() const;
  // Refuses (returns false, position unchanged) a negative position or one past the end.
  bool set_position(int64_t bytes);
  int64_t length() const { return static_cast<int64_t>(_audio.samples.size()) * 2; }

  double bytes_to_seconds(int64_t bytes) const;
  // Negative, NaN or infinite seconds give -1, which set_position refuses.
  int64_t seconds_to_bytes(double seconds) const;

  // Clamped to 0..1; NaN is silence.
  void set_volume(float volume);
  float volume() const;

  // 1024 magnitudes of the song at a byte position (see Spectrum).
  void spectrum(int64_t position_bytes, float* out);

  // What the device callback does: writes `frames` frames of the song at the read cursor,
  // scaled by the volume, silence where there is no song or while not playing. Returns the
  // frame at which it started reading, -1 when it wrote only silence. Public so that the
  // mix can be checked without a sound card.
  int64_t render(int16_t* out, int frames);

  const DecodedAudio& audio() const { return _audio; }
  WaveFormat format() const { return Pcm16Format(_audio.channels, _audio.rate); }

 private:
  int64_t frames() const {
    return _audio.channels ? static_cast<int64_t>(_audio.samples.size()) / _audio.channels : 0;
  }
  int block_align() const { return _audio.channels * 2; }
  int64_t frame_now_locked() const;

  DecodedAudio _audio;
  uint32_t _device = 0;
  int _callback_frames = 0;
  Spectrum _spectrum;

  mutable std::mutex _mutex;  // everything below is shared with the device callback
  bool _running = false;
  int64_t _anchor_frame = 0;  // the position at _anchor_ns, and the position while stopped
  int64_t _anchor_ns = 0;     // monotonic clock
  int64_t _cursor = 0;        // the callback's next frame
  bool _resync = true;        // the next callback starts reading at the clock's position
  float _volume = 1.0f;
};

}  // namespace platform
