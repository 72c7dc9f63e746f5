// The audio layer on its own: decoder errors and limits, the spectrum's scaling and its
// edges, and the player's positions.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "music_fixtures.h"

namespace {

using platform::AudioPlayer;
using platform::DecodeAudio;
using platform::DecodedAudio;
using platform::Spectrum;

// Stereo 16-bit frames of a sine at bin `bin` of a 2048-point FFT, amplitude `amp` of full
// scale on both channels.
std::vector<int16_t> Sine(size_t frames, double bin, double amp) {
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double v = amp * 32767.0 * std::sin(2.0 * std::numbers::pi * bin * i / 2048.0);
    s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(std::lrint(v));
  }
  return s;
}

TEST(AudioDecode, BytesThatHoldNoSongAreRefusedWithTheFileName) {
  const unsigned char ogg_header_only[] = {'O', 'g', 'g', 'S', 0, 2, 0, 0};
  const std::vector<unsigned char> zeros(3000, 0);
  const struct {
    const unsigned char* data;
    size_t size;
  } cases[] = {
      {nullptr, 0}, {ogg_header_only, sizeof ogg_header_only}, {zeros.data(), zeros.size()}};
  for (const auto& c : cases) {
    const platform::DecodeResult r = DecodeAudio(c.data, c.size, "music/x.mp3");
    EXPECT_FALSE(r.ok()) << c.size;
    EXPECT_EQ(r.error.rfind("music/x.mp3: ", 0), 0u) << r.error;
    EXPECT_TRUE(r.audio.samples.empty());
  }
}

TEST(AudioSpectrum, FullScaleMeaningAndSilenceOutsideTheSong) {
  const std::vector<int16_t> song = Sine(8192, 100.0, 0.5);
  Spectrum spectrum;
  std::vector<float> out(Spectrum::kBins, -1.0f);
  spectrum.compute(song.data(), 8192, 2, 1000, out.data());
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 100);
  EXPECT_NEAR(out[100], 0.25f, 0.001f);  // half-scale sine on a bin centre
  EXPECT_NEAR(out[99], 0.125f, 0.001f);  // Hann: the neighbours carry half
  EXPECT_LT(out[300], 1e-4f);

  // Windows wholly before or after the song read silence; straddling ones, part of it.
  for (int64_t first : {int64_t{-5000}, int64_t{8192}, int64_t{1} << 40}) {
    spectrum.compute(song.data(), 8192, 2, first, out.data());
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f) << first;
  }
  spectrum.compute(song.data(), 8192, 2, 8192 - 1024, out.data());
  EXPECT_GT(out[100], 0.05f);
  EXPECT_LT(out[100], 0.2f);
}

TEST(AudioDecode, SongsBeyondTheSizeLimitAreRefused) {
  const std::vector<unsigned char> mp3 = testsupport::ReadAll(musictest::ToneMp3());
  const uint64_t exact = 3 * 44100 * 4;
  EXPECT_TRUE(DecodeAudio(mp3.data(), mp3.size(), "tone.mp3", exact).ok());
  const platform::DecodeResult r = DecodeAudio(mp3.data(), mp3.size(), "tone.mp3", exact - 4);
  EXPECT_EQ(r.error, "tone.mp3: the decoded song is longer than 529196 bytes");
  EXPECT_TRUE(r.audio.samples.empty());
}

class AudioPlayerTest : public ::testing::Test {
 protected:
  std::unique_ptr<AudioPlayer> Open(size_t frames) {
    DecodedAudio a;
    a.rate = 8000;  // a low rate keeps the dummy driver's callback sleeps short
    a.channels = 2;
    a.samples = Sine(frames, 10.0, 0.5);
    std::string error;
    auto p = AudioPlayer::Open(std::move(a), &error);
    EXPECT_TRUE(p) << error;
    return p;
  }
};

TEST_F(AudioPlayerTest, PositionsAreFrameBytesAndInvalidOnesAreRefused) {
  auto p = Open(16000);  // 2 s
  ASSERT_TRUE(p);
  EXPECT_EQ(p->length(), 64000);
  EXPECT_EQ(p->seconds_to_bytes(1.0), 32000);
  EXPECT_EQ(p->seconds_to_bytes(0.0029), 92);  // whole frames only: 23.2 -> 23
  EXPECT_DOUBLE_EQ(p->bytes_to_seconds(32000), 1.0);
  for (double bad : std::initializer_list<double>{-0.001, std::nan(""), INFINITY, 1e300}) {
    EXPECT_FALSE(p->set_position(p->seconds_to_bytes(bad))) << bad;
  }
  EXPECT_TRUE(p->set_position(32002));
  EXPECT_EQ(p->position(), 32000);      // down to the frame
  EXPECT_TRUE(p->set_position(64000));  // the very end is a position
  EXPECT_FALSE(p->set_position(64004));
  EXPECT_EQ(p->position(), 64000);
  EXPECT_FALSE(p->is_playing());
}

TEST_F(AudioPlayerTest, PlayingAtTheEndStartsOverAndAnEmptySongCannotPlay) {
  // SDL's dummy driver has a single device, so one player at a time.
  auto p = Open(16000);
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->set_position(64000));
  EXPECT_TRUE(p->play());
  EXPECT_TRUE(p->is_playing());
  EXPECT_LT(p->position(), 8000);
  p->pause();
  const int64_t held = p->position();
  EXPECT_FALSE(p->is_playing());
  EXPECT_EQ(p->position(), held);
  p.reset();

  auto empty = Open(0);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->play());
  EXPECT_FALSE(empty->is_playing());
  std::vector<int16_t> out(64, 5);
  EXPECT_EQ(empty->render(out.data(), 32), -1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
}

}  // namespace
