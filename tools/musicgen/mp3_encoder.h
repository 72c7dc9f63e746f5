// MP3 encoding of a rendered song with LAME at fixed settings (constant bit rate, joint
// stereo, an Info frame that tells decoders the exact length), so that the same samples
// always give the same file.
#pragma once

#include <cstdint>
#include <vector>

namespace musicgen {

inline constexpr int kMp3Kbps = 192;

// Interleaved 16-bit stereo at 44.1 kHz in, a complete MP3 file out. Throws on failure.
std::vector<unsigned char> EncodeMp3(const std::vector<int16_t>& stereo);

}  // namespace musicgen
