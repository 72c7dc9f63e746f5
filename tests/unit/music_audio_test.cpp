// The soundtrack as the music object loads and plays it: decoding, format checks, the
// spectra and samples that effects draw, and the playing clock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "music_fixtures.h"
#include "platform/audio.h"

namespace {

using musictest::MusicTest;
using musictest::SoundFile;
using Clock = std::chrono::steady_clock;

// Left 64 x 44100 / 2048 Hz, right 256 x 44100 / 2048 Hz, each at half scale.
std::string TwoToneMp3() {
  return SoundFile("twotone.mp3", "-r 44100 -c 2", "synth 3 sine 1378.125 sine 5512.5 vol 0.5");
}
// 128 x 48000 / 2048 Hz on both channels, half scale.
std::string ToneOgg() {
  return SoundFile("tone48.ogg", "-r 48000 -c 2", "synth 2 sine 3000 vol 0.5");
}
std::string ShortMp3() { return SoundFile("short.mp3", "-r 44100 -c 2", "synth 0.4 sine 800"); }

std::string ExpectFatal(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalException& e) {
    return e.error.message;
  }
  ADD_FAILURE() << "no fatal error";
  return {};
}

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---- decoding -------------------------------------------------------------------------------

TEST_F(MusicTest, WholeSongIsDecodedAtItsOwnRate) {
  const struct {
    std::string file;
    uint32_t rate;
    uint32_t frames;
  } cases[] = {{musictest::ToneMp3(), 44100, 3 * 44100}, {ToneOgg(), 48000, 2 * 48000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto m = MakeMusic(c.file);
    EXPECT_EQ(m->audio_format.format_tag, platform::kWaveFormatPcm);
    EXPECT_EQ(m->audio_format.channels, 2);
    EXPECT_EQ(m->audio_format.bits_per_sample, 16);
    EXPECT_EQ(m->audio_format.block_align, 4);
    EXPECT_EQ(m->audio_format.samples_per_sec, c.rate);
    EXPECT_EQ(m->audio_format.avg_bytes_per_sec, c.rate * 4);
    EXPECT_EQ(m->sample_count, c.frames * 2);  // encoder delay and padding trimmed
    EXPECT_EQ(m->samples_float.size(), m->sample_count);
    EXPECT_TRUE(m->samples_int16.empty());
  }
}

TEST_F(MusicTest, DecodedMp3MatchesTheMpg123Tool) {
  Config().dumpVideo = 1;
  auto m = MakeMusic(TwoToneMp3());
  ASSERT_EQ(m->samples_int16.size(), m->sample_count);
  const auto r = testsupport::RunCommand("mpg123 -q -w ref.wav '" + TwoToneMp3() + "'");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::vector<unsigned char> wav = testsupport::ReadAll("ref.wav");
  ASSERT_EQ(wav.size(), 44 + m->sample_count * 2u);
  EXPECT_EQ(std::memcmp(wav.data() + 44, m->samples_int16.data(), m->sample_count * 2u), 0);
  for (size_t i : {size_t{0}, size_t{1001}, m->samples_int16.size() - 1})
    EXPECT_EQ(m->samples_float[i], m->samples_int16[i] / 32768.0f) << i;
}

TEST_F(MusicTest, SoundtrackThatCannotBeUsedIsRefused) {
  const std::string mono = SoundFile("mono.mp3", "-r 22050 -c 1", "synth 1 sine 440");
  EXPECT_EQ(ExpectFatal([&] { MakeMusic(mono); }), "Assert failed");

  testsupport::WriteAll("noise.mp3", std::string(5000, '\x01'));
  std::string text = ExpectFatal([&] { MakeMusic("noise.mp3"); });
  EXPECT_EQ(text.rfind("Failed to create stream chan! noise.mp3: ", 0), 0u) << text;

  // A chained Ogg stream whose second link has another rate cannot be one song.
  std::vector<unsigned char> chain = testsupport::ReadAll(ToneOgg());
  const std::vector<unsigned char> other =
      testsupport::ReadAll(SoundFile("other.ogg", "-r 44100 -c 2", "synth 1 sine 440"));
  chain.insert(chain.end(), other.begin(), other.end());
  testsupport::WriteAll("chained.ogg", chain.data(), chain.size());
  text = ExpectFatal([&] { MakeMusic("chained.ogg"); });
  EXPECT_EQ(text,
            "Failed to read music buffer: chained.ogg: the stream changes its format in section 1");

  // Damaged audio pages are dropped by the decoder; with none left there is no song.
  std::vector<unsigned char> ogg = testsupport::ReadAll(ToneOgg());
  for (size_t i = ogg.size() / 2; i < ogg.size() / 2 + 200; ++i) ogg[i] ^= 0x5a;
  testsupport::WriteAll("damaged.ogg", ogg.data(), ogg.size());
  text = ExpectFatal([&] { MakeMusic("damaged.ogg"); });
  EXPECT_EQ(text, "Failed to read music buffer: damaged.ogg: the stream holds no samples");
  EXPECT_EQ(CurrentMusic(), nullptr);
}

TEST_F(MusicTest, SongDecodedInTheBackgroundIsTheSameSongAndFailsTheSameWay) {
  Config().dumpVideo = 1;
  // One song at a time holds the audio device.
  auto now = MakeMusic(TwoToneMp3());
  std::vector<float> first(4096);
  now->get_samples(first.data(), 4096);
  const std::vector<float> floats = now->samples_float;
  const std::vector<int16_t> values = now->samples_int16;
  const double beats = now->get_length_beats();
  now.reset();

  auto later = MakeMusic(TwoToneMp3(), Music::SongLoad::Background);
  // What needs the song waits for it: the first call already sees the whole of it.
  std::vector<float> got(4096);
  later->get_samples(got.data(), 4096);
  EXPECT_EQ(got, first);
  later->await_song();
  EXPECT_EQ(later->samples_float, floats);
  EXPECT_EQ(later->samples_int16, values);
  EXPECT_EQ(later->sample_count, values.size());
  EXPECT_EQ(later->get_length_beats(), beats);
  later.reset();

  // A song that cannot be decoded is refused with the same message when it is waited for.
  testsupport::WriteAll("noise.mp3", std::string(5000, '\x01'));
  auto broken = MakeMusic("noise.mp3", Music::SongLoad::Background);
  const std::string text = ExpectFatal([&] { broken->await_song(); });
  EXPECT_EQ(text.rfind("Failed to create stream chan! noise.mp3: ", 0), 0u) << text;
  // Dropping a song that is still being decoded waits for the decoder first.
  auto dropped = MakeMusic(TwoToneMp3(), Music::SongLoad::Background);
  dropped.reset();
}

// ---- spectra and samples ------------------------------------------------------------------

int PeakBin(const std::vector<float>& s, int from, int to) {
  return static_cast<int>(std::max_element(s.begin() + from, s.begin() + to) - s.begin());
}

TEST_F(MusicTest, SpectrumPeaksAtTheTonesBins) {
  std::vector<float> s(1024, -1.0f);
  {
    auto m = MakeMusic(TwoToneMp3());
    m->get_fft(s.data(), 2.0);  // 1 s in
    // Each channel's tone is half of the channel mean: a quarter of full scale, which the
    // spectrum's scaling reads as 0.125 on the bin.
    EXPECT_EQ(PeakBin(s, 0, 160), 64);
    EXPECT_EQ(PeakBin(s, 160, 1024), 256);
    EXPECT_NEAR(s[64], 0.125f, 0.0125f);
    EXPECT_NEAR(s[256], 0.125f, 0.0125f);
    EXPECT_LT(s[500], 0.001f);
  }
  auto m = MakeMusic(ToneOgg());
  m->get_fft(s.data(), 1.0);
  EXPECT_EQ(PeakBin(s, 0, 1024), 3000 * 2048 / 48000);
  EXPECT_NEAR(s[128], 0.25f, 0.025f);
}

TEST_F(MusicTest, SpectrumPositionFollowsBeatOffsetAndPlayPosition) {
  Config().timeOffset = 2.0f;
  auto m = MakeMusic(TwoToneMp3());
  std::vector<float> a(1024), b(1024), c(1024, -1.0f);
  // Before the offset: the start of the song.
  m->get_fft(a.data(), 1.0);
  m->get_fft(b.data(), 2.0);
  EXPECT_EQ(a, b);
  // A negative beat: the play position.
  m->set_seconds(1.25);
  m->get_fft(a.data(), -1.0);
  m->get_fft(b.data(), 2.0 + 1.25 * 2.0);
  EXPECT_EQ(a, b);
  EXPECT_GT(a[64], 0.1f);
  // Past the end: silence, not a read beyond the song.
  m->get_fft(c.data(), 2.0 + 100.0);
  EXPECT_EQ(*std::max_element(c.begin(), c.end()), 0.0f);
  // The window straddling the end: weaker, but still the tone.
  m->get_fft(c.data(), 2.0 + (3.0 - 1024.0 / 44100.0) * 2.0);
  EXPECT_EQ(PeakBin(c, 0, 160), 64);
  EXPECT_LT(c[64], a[64]);
}

TEST_F(MusicTest, SamplesComeFromThePlayPositionAndEndInSilence) {
  auto m = MakeMusic(musictest::ToneMp3());
  const size_t n = m->samples_float.size();
  std::vector<float> out(400, -2.0f);
  m->set_seconds(1.0);
  m->get_samples(out.data(), 300);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 300, m->samples_float.begin() + 88200));
  EXPECT_EQ(out[300], -2.0f) << "wrote beyond count";

  // 50 frames before the end: 100 values of song, then zeros.
  m->set_seconds((3 * 44100 - 50 + 0.5) / 44100.0);
  ASSERT_EQ(m->get_position(), static_cast<int32_t>((n - 100) * 2));
  m->get_samples(out.data(), 400);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, m->samples_float.end() - 100));
  EXPECT_TRUE(std::all_of(out.begin() + 100, out.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(MusicTest, BufferViewsWithoutASongOrWithoutABuffer) {
  std::vector<float> out(1024, 7.0f);
  auto silent = MakeMusic();
  silent->get_fft(out.data(), 1.0);
  silent->get_samples(out.data(), 1024);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 7.0f; }));
  EXPECT_EQ(ExpectFatal([&] { silent->get_fft(nullptr, 1.0); }), "Invalid buffer");
  silent.reset();
  auto m = MakeMusic(musictest::ToneMp3());
  EXPECT_EQ(ExpectFatal([&] { m->get_samples(nullptr, 4); }), "Invalid buffer");
  EXPECT_EQ(ExpectFatal([&] { m->get_fft(nullptr, -1.0); }), "Invalid buffer");
}

// ---- playing --------------------------------------------------------------------------------

TEST_F(MusicTest, PlayingClockRunsAtRealSpeedAndMovesBetweenCallbacks) {
  auto m = MakeMusic(musictest::ToneMp3());
  m->start();
  const Clock::time_point t0 = Clock::now();
  const double s0 = m->get_seconds();
  // The device is called back every ~23 ms; queries in between must move with the time
  // that passed, not in steps of a callback.
  double previous = s0, previous_wall = 0.0, largest_stray = 0.0;
  int changes = 0, reads = 0;
  while (Since(t0) < 1.0) {
    const double s = m->get_seconds();
    const double w = Since(t0);
    largest_stray = std::max(largest_stray, std::abs((s - previous) - (w - previous_wall)));
    changes += s != previous;
    previous = s;
    previous_wall = w;
    ++reads;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double wall = Since(t0);
  const double music = m->get_seconds() - s0;
  EXPECT_NEAR(music, wall, 0.01 + 0.01 * wall);
  EXPECT_LT(largest_stray, 0.002);
  EXPECT_GT(changes, reads / 2);
  EXPECT_TRUE(m->is_playing());
}

TEST_F(MusicTest, StreamStopsAtTheEndAndRefusesSeeksPastIt) {
  auto m = MakeMusic(ShortMp3());
  const int32_t end = static_cast<int32_t>(m->sample_count * 2);
  m->set_seconds(0.2);
  const int32_t at = m->get_position();
  m->set_seconds(0.4 + 0.01);
  EXPECT_EQ(m->get_position(), at);
  m->set_seconds(-1.0);
  EXPECT_EQ(m->get_position(), at);

  m->start();
  const Clock::time_point t0 = Clock::now();
  while (m->is_playing() && Since(t0) < 5.0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(m->is_playing());
  EXPECT_EQ(tracker_is_playing(nullptr), 0);
  EXPECT_EQ(m->get_position(), end);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m->get_position(), end);
  EXPECT_DOUBLE_EQ(m->get_seconds(), 0.4);

  // Paused by the editor, the clock counts as playing for the show; it stands still.
  m->set_seconds(0.1);
  m->toggle_pause();
  m->toggle_pause();
  EXPECT_TRUE(m->is_playing());
  tracker_pause(nullptr, 1);
  const int32_t held = m->get_position();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m->get_position(), held);
  EXPECT_TRUE(m->is_playing());
  EXPECT_EQ(tracker_is_playing(nullptr), 0);
}

TEST_F(MusicTest, VolumeScalesWhatTheDeviceIsGiven) {
  auto m = MakeMusic(musictest::ToneMp3());
  m->set_volume(0.5f);
  m->start();
  std::vector<int16_t> out(512 * 2);
  const int64_t first = m->player->render(out.data(), 512);
  ASSERT_GE(first, 0);
  const auto& song = m->player->audio().samples;
  int16_t loudest = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_NEAR(out[i], song[first * 2 + i] * 0.5, 0.5) << i;
    loudest = std::max(loudest, song[first * 2 + i]);
  }
  EXPECT_GT(loudest, 10000);
  m->set_volume(-3.0f);
  m->player->render(out.data(), 512);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
}

}  // namespace
