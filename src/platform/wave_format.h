// The description of a PCM sound format that the audio layer hands to the video writer:
// the same 18 bytes, in the same order, as the wave-format record of RIFF files.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint16_t kWaveFormatPcm = 1;

// Packed so that the record can be copied byte for byte into a file's format chunk.
#pragma pack(push, 2)
struct WaveFormat {
  uint16_t format_tag = 0;  // kWaveFormatPcm for plain interleaved samples
  uint16_t channels = 0;
  uint32_t samples_per_sec = 0;
  uint32_t avg_bytes_per_sec = 0;
  uint16_t block_align = 0;  // bytes of one sample frame (all channels)
  uint16_t bits_per_sample = 0;
  uint16_t extra_size = 0;  // bytes of format-specific data that would follow; 0 for PCM
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

// The format of interleaved signed 16-bit samples.
constexpr WaveFormat Pcm16Format(uint16_t channels, uint32_t samples_per_sec) {
  WaveFormat f;
  f.format_tag = kWaveFormatPcm;
  f.channels = channels;
  f.samples_per_sec = samples_per_sec;
  f.block_align = static_cast<uint16_t>(channels * 2);
  f.avg_bytes_per_sec = samples_per_sec * f.block_align;
  f.bits_per_sample = 16;
  return f;
}

}  // namespace platform
