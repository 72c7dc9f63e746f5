#include "platform/audio.h"

#include <SDL.h>
#include <fftw3.h>
#include <fmt/format.h>
#include <mpg123.h>
#include <sys/types.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/clock.h"
#include "util/log.h"

namespace platform {

namespace {

// ---- memory readers for the two decoders -----------------------------------------------

struct MemorySource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

size_t MemoryRead(MemorySource& src, void* out, size_t n) {
  const size_t count = std::min(n, src.size - src.pos);
  if (count) std::memcpy(out, src.data + src.pos, count);
  src.pos += count;
  return count;
}

// -1 for a target outside the data, as lseek would for a negative one; past the end is
// allowed and reads nothing.
int64_t MemorySeek(MemorySource& src, int64_t offset, int whence) {
  int64_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<int64_t>(src.pos);
  else if (whence == SEEK_END)
    base = static_cast<int64_t>(src.size);
  else if (whence != SEEK_SET)
    return -1;
  const int64_t target = base + offset;
  if (target < 0) return -1;
  src.pos = std::min(static_cast<size_t>(target), src.size);
  return static_cast<int64_t>(src.pos);
}

ssize_t Mpg123Read(void* handle, void* out, size_t n) {
  return static_cast<ssize_t>(MemoryRead(*static_cast<MemorySource*>(handle), out, n));
}
off_t Mpg123Seek(void* handle, off_t offset, int whence) {
  return static_cast<off_t>(MemorySeek(*static_cast<MemorySource*>(handle), offset, whence));
}

size_t VorbisRead(void* out, size_t size, size_t count, void* handle) {
  if (size == 0) return 0;
  const size_t bytes = std::min(count, std::numeric_limits<size_t>::max() / size) * size;
  return MemoryRead(*static_cast<MemorySource*>(handle), out, bytes) / size;
}
int VorbisSeek(void* handle, ogg_int64_t offset, int whence) {
  return MemorySeek(*static_cast<MemorySource*>(handle), offset, whence) < 0 ? -1 : 0;
}
long VorbisTell(void* handle) { return static_cast<long>(static_cast<MemorySource*>(handle)->pos); }

// Collects the decoded song, reserved up front from the header's length where the stream
// tells it, so that the song is not copied while it grows: on this kind of machine the
// first touches of fresh memory dominate the cost of decoding.
class SampleSink {
 public:
  SampleSink(std::vector<int16_t>& samples, uint64_t limit) : _samples(samples), _limit(limit) {}
  // The length the stream's header claims (outside input: only a hint, ignored when it is
  // beyond the limit).
  void expect(uint64_t frames, unsigned channels) {
    if (channels && frames <= _limit / 2 / channels)
      _samples.reserve(static_cast<size_t>(frames * channels));
  }
  // False when the song has grown beyond the limit.
  bool append(const unsigned char* bytes, size_t n) {
    if ((_samples.size() + n / 2) * uint64_t{2} > _limit) return false;
    const size_t at = _samples.size();
    _samples.resize(at + n / 2);
    std::memcpy(_samples.data() + at, bytes, n / 2 * 2);
    return true;
  }

 private:
  std::vector<int16_t>& _samples;
  uint64_t _limit;
};

constexpr size_t kDecodeChunk = 1 << 15;  // bytes per Vorbis read

std::string TooLong(const std::string& name, uint64_t limit) {
  return fmt::format("{}: the decoded song is longer than {} bytes", name, limit);
}

// ---- MP3 ----------------------------------------------------------------------------------

struct Mpg123Handle {
  mpg123_handle* h = nullptr;
  ~Mpg123Handle() {
    if (h) {
      mpg123_close(h);
      mpg123_delete(h);
    }
  }
};

DecodeResult DecodeMp3(const unsigned char* bytes, size_t size, const std::string& name,
                       uint64_t limit) {
  DecodeResult result;
  static const bool initialised = mpg123_init() == MPG123_OK;
  if (!initialised) {
    result.error = fmt::format("{}: the MP3 decoder could not be initialised", name);
    return result;
  }
  int err = MPG123_OK;
  Mpg123Handle m;
  m.h = mpg123_new(nullptr, &err);
  if (!m.h) {
    result.error = fmt::format("{}: {}", name, mpg123_plain_strerror(err));
    return result;
  }
  // Quiet: a damaged file is reported once, through our error, not on stderr.
  mpg123_param(m.h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Whatever the file holds, the output is signed 16-bit at its own rate and channel count.
  mpg123_format_none(m.h);
  const long* rates = nullptr;
  size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (size_t i = 0; i < rate_count; ++i)
    mpg123_format(m.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

  MemorySource src{bytes, size, 0};
  if (mpg123_replace_reader_handle(m.h, Mpg123Read, Mpg123Seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(m.h, &src) != MPG123_OK) {
    result.error = fmt::format("{}: {}", name, mpg123_strerror(m.h));
    return result;
  }
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(m.h, &rate, &channels, &encoding) != MPG123_OK) {
    result.error = fmt::format("{}: no MPEG audio frames found", name);
    return result;
  }
  result.opened = true;
  result.audio.rate = static_cast<uint32_t>(rate);
  result.audio.channels = static_cast<uint16_t>(channels);

  SampleSink sink(result.audio.samples, limit);
  // The Xing/LAME header usually tells the length, which saves regrowing the buffer.
  const off_t expected_frames = mpg123_length(m.h);
  if (expected_frames > 0) sink.expect(static_cast<uint64_t>(expected_frames), channels);
  for (;;) {
    // Frame by frame: the decoder lends its own buffer, and each frame is copied once.
    off_t frame_number = 0;
    unsigned char* data = nullptr;
    size_t done = 0;
    const int rc = mpg123_decode_frame(m.h, &frame_number, &data, &done);
    if (done && !sink.append(data, done)) {
      result.error = TooLong(name, limit);
      return result;
    }
    if (rc == MPG123_DONE) break;
    if (rc == MPG123_NEW_FORMAT) {
      long r = 0;
      int c = 0, e = 0;
      mpg123_getformat(m.h, &r, &c, &e);
      if (r != rate || c != channels) {
        result.error = fmt::format(
            "{}: the stream changes from {} Hz, {} channels to {} Hz, {} channels at byte {}", name,
            rate, channels, r, c, src.pos);
        return result;
      }
      continue;
    }
    if (rc != MPG123_OK) {
      result.error =
          fmt::format("{}: decoding failed near byte {}: {}", name, src.pos, mpg123_strerror(m.h));
      return result;
    }
  }
  return result;
}

// ---- Ogg Vorbis -----------------------------------------------------------------------------

const char* VorbisError(long code) {
  switch (code) {
    case OV_EREAD:
      return "read error";
    case OV_EFAULT:
      return "internal decoder fault";
    case OV_EIMPL:
      return "unsupported stream feature";
    case OV_EINVAL:
      return "invalid argument";
    case OV_ENOTVORBIS:
      return "not Vorbis data";
    case OV_EBADHEADER:
      return "invalid Vorbis header";
    case OV_EVERSION:
      return "unsupported Vorbis version";
    case OV_ENOTAUDIO:
      return "not audio data";
    case OV_EBADPACKET:
      return "invalid packet";
    case OV_EBADLINK:
      return "invalid stream section or corrupt link";
    case OV_ENOSEEK:
      return "stream not seekable";
    case OV_HOLE:
      return "interruption in the data (corrupt or missing page)";
    default:
      return "unknown decoder error";
  }
}

DecodeResult DecodeOgg(const unsigned char* bytes, size_t size, const std::string& name,
                       uint64_t limit) {
  DecodeResult result;
  MemorySource src{bytes, size, 0};
  const ov_callbacks callbacks{VorbisRead, VorbisSeek, nullptr, VorbisTell};
  OggVorbis_File vf;
  const int open_rc = ov_open_callbacks(&src, &vf, nullptr, 0, callbacks);
  if (open_rc < 0) {  // the library has already released what it set up
    result.error = fmt::format("{}: {}", name, VorbisError(open_rc));
    return result;
  }
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&vf};

  const vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels <= 0 || info->rate <= 0) {
    result.error = fmt::format("{}: no audio format in the Vorbis header", name);
    return result;
  }
  result.opened = true;
  result.audio.rate = static_cast<uint32_t>(info->rate);
  result.audio.channels = static_cast<uint16_t>(info->channels);

  SampleSink sink(result.audio.samples, limit);
  const ogg_int64_t expected_frames = ov_pcm_total(&vf, -1);
  if (expected_frames > 0)
    sink.expect(static_cast<uint64_t>(expected_frames), static_cast<unsigned>(info->channels));
  std::vector<char> chunk(kDecodeChunk);
  int section = -1;
  for (;;) {
    int current = 0;
    const long got = ov_read(&vf, chunk.data(), static_cast<int>(chunk.size()), 0, 2, 1, &current);
    if (got == 0) break;
    if (got < 0) {
      result.error =
          fmt::format("{}: decoding failed near byte {}: {}", name, src.pos, VorbisError(got));
      return result;
    }
    if (current != section) {  // a chained stream may switch formats between links
      const vorbis_info* link = ov_info(&vf, current);
      if (!link || link->channels != info->channels || link->rate != info->rate) {
        result.error =
            fmt::format("{}: the stream changes its format in section {}", name, current);
        return result;
      }
      section = current;
    }
    if (!sink.append(reinterpret_cast<const unsigned char*>(chunk.data()),
                     static_cast<size_t>(got))) {
      result.error = TooLong(name, limit);
      return result;
    }
  }
  return result;
}

int64_t NowNs() { return HighResCounter(); }

}  // namespace

DecodeResult DecodeAudio(const unsigned char* bytes, size_t size, const std::string& name,
                         uint64_t max_decoded_bytes) {
  DecodeResult result;
  if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0)
    result = DecodeOgg(bytes, size, name, max_decoded_bytes);
  else
    result = DecodeMp3(bytes, size, name, max_decoded_bytes);
  if (result.ok() && result.audio.samples.empty())
    result.error = fmt::format("{}: the stream holds no samples", name);
  if (!result.ok()) result.audio.samples = {};
  return result;
}

namespace {

// Without a sound device the show still runs on time: SDL's dummy driver consumes the
// samples at the song's pace. Only when nobody chose a driver.
bool FallBackToSilentDriver(const char* why) {
  if (std::getenv("SDL_AUDIODRIVER")) return false;
  Log("No sound device ({}); playing through SDL's dummy audio driver", why);
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

bool InitAudio(std::string* error) {
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    const std::string why = SDL_GetError();
    if (FallBackToSilentDriver(why.c_str())) return true;
    if (error) *error = why;
    return false;
  }
  return true;
}

// ---- spectrum -------------------------------------------------------------------------------

struct Spectrum::Impl {
  struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
  };
  std::unique_ptr<float, FftwFree> in;
  std::unique_ptr<fftwf_complex, FftwFree> out;
  fftwf_plan plan = nullptr;
  std::vector<float> window;

  Impl()
      : in(static_cast<float*>(fftwf_malloc(sizeof(float) * kSize))),
        out(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (kSize / 2 + 1)))),
        window(kSize) {
    plan = fftwf_plan_dft_r2c_1d(kSize, in.get(), out.get(), FFTW_ESTIMATE);
    for (int i = 0; i < kSize; ++i)  // periodic Hann
      window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kSize));
  }
  ~Impl() { fftwf_destroy_plan(plan); }
};

Spectrum::Spectrum() : _impl(std::make_unique<Impl>()) {}
Spectrum::~Spectrum() = default;

void Spectrum::compute(const int16_t* samples, size_t frames, int channels, int64_t first_frame,
                       float* out) {
  float* in = _impl->in.get();
  const float scale = 1.0f / (32768.0f * static_cast<float>(std::max(channels, 1)));
  for (int i = 0; i < kSize; ++i) {
    const int64_t f = first_frame + i;
    float v = 0.0f;
    if (channels > 0 && f >= 0 && static_cast<uint64_t>(f) < frames) {
      const int16_t* frame = samples + static_cast<size_t>(f) * channels;
      int32_t sum = 0;
      for (int c = 0; c < channels; ++c) sum += frame[c];
      v = static_cast<float>(sum) * scale;
    }
    in[i] = v * _impl->window[i];
  }
  fftwf_execute(_impl->plan);
  const fftwf_complex* X = _impl->out.get();
  // Scaling: samples are taken as full scale = 1.0 and the magnitude of bin k is
  // |X[k]| x 2 / 2048, the single-sided amplitude without undoing the Hann window's
  // coherent gain of 0.5: a full-scale sine centred on a bin reads 0.5 there, silence 0.
  // Bin k is the frequency k x rate / 2048; bins 0 (DC) to 1023 are written.
  constexpr float kMagnitudeScale = 2.0f / kSize;
  for (int k = 0; k < kBins; ++k)
    out[k] = std::sqrt(X[k][0] * X[k][0] + X[k][1] * X[k][1]) * kMagnitudeScale;
}

// ---- playback -------------------------------------------------------------------------------

namespace {
void DeviceCallback(void* user, Uint8* stream, int len) {
  auto* player = static_cast<AudioPlayer*>(user);
  const int frame_bytes = player->audio().channels * 2;
  player->render(reinterpret_cast<int16_t*>(stream), len / frame_bytes);
}
}  // namespace

AudioPlayer::AudioPlayer(Key, DecodedAudio audio) : _audio(std::move(audio)) {}

std::unique_ptr<AudioPlayer> AudioPlayer::Open(DecodedAudio audio, std::string* error) {
  if (audio.channels == 0 || audio.rate == 0) {
    if (error) *error = "the song has no audio format";
    return nullptr;
  }
  if (!InitAudio(error)) return nullptr;
  auto player = std::make_unique<AudioPlayer>(Key{}, std::move(audio));
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(player->_audio.rate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(player->_audio.channels);
  want.samples = 1024;  // about 23 ms at 44.1 kHz
  want.callback = DeviceCallback;
  want.userdata = player.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device really takes.
  player->_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (player->_device == 0) {
    const std::string why = SDL_GetError();
    if (FallBackToSilentDriver(why.c_str()))
      player->_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (player->_device == 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  player->_callback_frames = have.samples ? have.samples : want.samples;
  return player;
}

AudioPlayer::~AudioPlayer() {
  // Closing waits for a running callback, which reads our samples.
  if (_device) SDL_CloseAudioDevice(_device);
}

int64_t AudioPlayer::frame_now_locked() const {
  if (!_running) return _anchor_frame;
  const int64_t elapsed = std::max<int64_t>(NowNs() - _anchor_ns, 0);
  // Split to keep the product in range for any length of run.
  const int64_t secs = elapsed / 1000000000;
  const int64_t rest = elapsed % 1000000000;
  const int64_t advanced = secs * _audio.rate + rest * _audio.rate / 1000000000;
  return std::min(_anchor_frame + advanced, frames());
}

// SDL holds its device lock while it runs our callback, which takes _mutex; so SDL is
// never called with _mutex held, or the two threads could wait on each other.
bool AudioPlayer::play() {
  {
    std::lock_guard lock(_mutex);
    if (frames() == 0) return false;
    const int64_t at = frame_now_locked();
    _anchor_frame = at >= frames() ? 0 : at;
    _anchor_ns = NowNs();
    if (!_running) _resync = true;
    _running = true;
  }
  if (_device) SDL_PauseAudioDevice(_device, 0);
  return true;
}

void AudioPlayer::pause() {
  {
    std::lock_guard lock(_mutex);
    if (!_running) return;
    _anchor_frame = frame_now_locked();
    _running = false;
  }
  if (_device) SDL_PauseAudioDevice(_device, 1);
}

bool AudioPlayer::is_playing() const {
  std::lock_guard lock(_mutex);
  return _running && frame_now_locked() < frames();
}

int64_t AudioPlayer::position() const {
  std::lock_guard lock(_mutex);
  return frame_now_locked() * block_align();
}

bool AudioPlayer::set_position(int64_t bytes) {
  if (bytes < 0 || bytes > length()) return false;
  std::lock_guard lock(_mutex);
  // A song that has played to its end has stopped; moving it does not start it again.
  if (_running && frame_now_locked() >= frames()) _running = false;
  _anchor_frame = bytes / block_align();
  _anchor_ns = NowNs();
  _resync = true;
  return true;
}

double AudioPlayer::bytes_to_seconds(int64_t bytes) const {
  return static_cast<double>(bytes) / (static_cast<double>(_audio.rate) * block_align());
}

int64_t AudioPlayer::seconds_to_bytes(double seconds) const {
  if (!(seconds >= 0.0) || !std::isfinite(seconds)) return -1;
  const double frame = std::floor(seconds * _audio.rate);
  // Anything beyond the longest song maps past its end, where it is refused.
  if (frame > static_cast<double>(kMaxDecodedBytes))
    return static_cast<int64_t>(kMaxDecodedBytes) + 1;
  return static_cast<int64_t>(frame) * block_align();
}

void AudioPlayer::set_volume(float volume) {
  std::lock_guard lock(_mutex);
  _volume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
}

float AudioPlayer::volume() const {
  std::lock_guard lock(_mutex);
  return _volume;
}

void AudioPlayer::spectrum(int64_t position_bytes, float* out) {
  _spectrum.compute(_audio.samples.data(), static_cast<size_t>(frames()), _audio.channels,
                    position_bytes / block_align(), out);
}

int64_t AudioPlayer::render(int16_t* out, int count) {
  if (count <= 0) return -1;
  const int channels = _audio.channels;
  std::lock_guard lock(_mutex);
  const int64_t clock = frame_now_locked();
  if (!_running || clock >= frames()) {
    std::memset(out, 0, static_cast<size_t>(count) * channels * 2);
    return -1;
  }
  // The device's pace differs from the clock's (a little on real hardware, a lot on the
  // dummy drivers); a small difference is left alone so the sound has no gaps.
  const int64_t tolerance = std::max<int64_t>(2 * _callback_frames, _audio.rate / 20);
  if (_resync || std::llabs(_cursor - clock) > tolerance) _cursor = clock;
  _resync = false;
  const int64_t start = std::min(_cursor, frames());
  const int64_t available = std::min<int64_t>(count, frames() - start);
  const int16_t* src = _audio.samples.data() + start * channels;
  const size_t n = static_cast<size_t>(available) * channels;
  if (_volume >= 1.0f) {
    std::memcpy(out, src, n * 2);
  } else {
    for (size_t i = 0; i < n; ++i)
      out[i] = static_cast<int16_t>(std::lrint(static_cast<float>(src[i]) * _volume));
  }
  std::memset(out + n, 0, (static_cast<size_t>(count) * channels - n) * 2);
  _cursor = start + available;
  return start;
}

}  // namespace platform
