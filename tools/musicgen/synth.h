// The synthesiser: plays a finalised score into 16-bit stereo with drums, basses, pads,
// leads and keys of our own, a stereo delay and a reverb.
#pragma once

#include <cstdint>
#include <vector>

#include "score.h"

namespace musicgen {

inline constexpr int kSampleRate = 44100;
// The loudest sample of a song, as a fraction of full scale, leaves the MP3 encoder room
// for the overshoot its filters add.
inline constexpr float kPeakLevel = 0.8f;

// Frames of the song: its length in beats at its tempo.
uint32_t SongFrames(const Score& score);

// Interleaved stereo, SongFrames(score) frames.
std::vector<int16_t> Render(const Score& score);

}  // namespace musicgen
