// The soundtrack: loading and decoding the whole song, and the views of it that effects
// draw (spectra at any beat, the samples at the play position).
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>

#include "platform/audio.h"
#include "util/data/datafile.h"
#include "util/log.h"
#include "util/music/music.h"

struct Music::DecodedSong {
  platform::DecodeResult decoded;
  std::vector<float> floats;  // the whole song as floats, filled only when decoding worked
};

void Music::load_stream(const std::string& path) {
  if (dummy) OX_EXIT("Assert failed");
  LogVerbose("=== LOADING STREAM ===");

  // A song still being decoded finishes before it is replaced.
  if (_song.valid()) _song.wait();
  _song = {};
  // SDL's dummy driver offers a single device: a previous song must let go of it first.
  player.reset();
  std::string reason;
  if (!platform::InitAudio(&reason)) {
    Log("SDL audio: {}", reason);
    OX_EXIT("Can't initialize device");
  }

  // The file comes through the data-file service on this thread; only the decoding, which
  // touches nothing shared, may run on another.
  file_bytes = LoadFile(path, "rb", false);
  _song_path = path;
  auto decode = [bytes = file_bytes.data(), size = file_bytes.size(), path] {
    auto song = std::make_shared<DecodedSong>();
    song->decoded = platform::DecodeAudio(bytes, size, path);
    if (song->decoded.ok()) {
      const std::vector<int16_t>& samples = song->decoded.audio.samples;
      song->floats.resize(samples.size());
      std::transform(samples.begin(), samples.end(), song->floats.begin(),
                     [](int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); });
    }
    return song;
  };
  const auto policy =
      _song_load == SongLoad::Background ? std::launch::async : std::launch::deferred;
  _song = std::async(policy, std::move(decode));
  if (_song_load == SongLoad::Now) await_song();
}

void Music::await_song() {
  if (!_song.valid()) return;
  const std::shared_ptr<DecodedSong> song = _song.get();
  const std::string& path = _song_path;
  platform::DecodeResult& decoded = song->decoded;
  if (!decoded.ok()) {
    if (!decoded.opened) OX_EXITF("Failed to create stream chan! {}", decoded.error);
    OX_EXITF("Failed to read music buffer: {}", decoded.error);
  }
  platform::DecodedAudio& audio = decoded.audio;
  audio_format = platform::Pcm16Format(audio.channels, audio.rate);

  const size_t slash = path.find_last_of('/');
  const std::string shown = slash == std::string::npos ? path : path.substr(slash + 1);
  const uint64_t frames = audio.samples.size() / audio.channels;
  const uint64_t whole_seconds = frames / audio.rate;
  LogVerbose("  Bass streaming '{}' ({:02}:{:02}), {}kb, {}ch, {}bits, {}hz", shown,
             whole_seconds / 60, whole_seconds % 60, file_bytes.size() / 1024,
             audio_format.channels, audio_format.bits_per_sample, audio_format.samples_per_sec);
  // The decoders always give 16-bit output, so only the channel count can be wrong here.
  if (audio_format.channels != 2 || audio_format.bits_per_sample != 16) OX_EXIT("Assert failed");

  sample_count = static_cast<uint32_t>(audio.samples.size());
  samples_float = std::move(song->floats);
  if (dump_video)
    samples_int16 = audio.samples;
  else
    samples_int16.clear();

  std::string reason;
  player = platform::AudioPlayer::Open(std::move(audio), &reason);
  if (!player) {
    Log("SDL audio: {}", reason);
    OX_EXIT("Can't initialize device");
  }
  if (_song_load == SongLoad::Background) LogSongLength();
}

platform::AudioPlayer* Music::song_player() {
  await_song();
  return player.get();
}

void Music::get_fft(float* out, double beat) {
  if (!out) OX_EXIT("Invalid buffer");
  await_song();
  if (dummy || !player) return;
  int64_t position = 0;
  if (beat >= 0.0) {
    const double seconds = std::max((beat - offset) / tempo, 0.0) * 60.0;
    position = std::max<int64_t>(player->seconds_to_bytes(seconds), 0);
  } else {
    position = player->position();
  }
  // Past the end the window reads silence.
  player->spectrum(position, out);
}

void Music::get_samples(float* out, int count) {
  if (!out) OX_EXIT("Invalid buffer");
  await_song();
  if (dummy || !player || count <= 0) return;
  const size_t start = static_cast<size_t>(player->position() / 2);
  const size_t have = start < samples_float.size() ? samples_float.size() - start : 0;
  const size_t n = std::min(static_cast<size_t>(count), have);
  if (n) std::memcpy(out, samples_float.data() + start, n * sizeof(float));
  // Near the end of the song the rest is silence.
  std::fill(out + n, out + count, 0.0f);
}
