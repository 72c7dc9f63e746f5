// Pictures of a video dump as a viewer sees them: the dump's numbered AVI parts decoded
// by ffmpeg into small grey or colour frames, and the measures the dump tests judge a
// show by (dark ends, no long stretch blown out to white in the middle of the picture).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

using Rgb = std::vector<uint8_t>;  // width x height x 3 bytes, top row first

struct DumpSamples {
  int width = 0, height = 0;  // of each sampled frame
  double step = 0;            // seconds between two samples; sample i shows i x step
  std::vector<Rgb> frames;
};

// The parts "<title>.01.avi", "<title>.02.avi", ... of a dump in `folder`, in order.
std::vector<std::filesystem::path> DumpParts(const std::filesystem::path& folder, const std::string& title);

// One frame every `step` seconds through all parts, scaled to `width` pixels wide.
DumpSamples SampleDump(const std::vector<std::filesystem::path>& parts, double step, int width);

// The frame shown at `seconds` of the dump, across its parts, at full size.
Rgb FrameAt(const std::vector<std::filesystem::path>& parts, double seconds, int& width, int& height);

// The first frame of the first part and the last frame of the last part, at full size.
Rgb FirstFrame(const std::vector<std::filesystem::path>& parts, int& width, int& height);
Rgb LastFrame(const std::vector<std::filesystem::path>& parts, int& width, int& height);

// Mean of (r + g + b) / 3 over the frame, 0 to 255.
double MeanLevel(const Rgb& frame);

// Share of the pixels in the middle ninth of the frame (the middle third across and
// down) whose darkest channel is above 225: near-white.
double NearWhiteMiddle(const Rgb& frame, int width, int height);

// Longest run, in seconds, of samples whose middle ninth is more than a fifth near-white
// (the size of a blown-out core at the middle of the picture).
double LongestWhiteMiddle(const DumpSamples& samples);

// Share of the samples, outside the first `fade_in` and the last `fade_out` seconds, with
// next to nothing on screen: fewer than 15 % of their pixels have a channel above 24. At
// about 96 pixels across, a small or dim subject alone on black counts as nothing (a probe
// far off, a thin trace, a sparse grid of boxes), a large shape on a dark ground does not.
// The times of those samples go to `at` when it is given.
double NearEmptyShare(const DumpSamples& samples, double fade_in, double fade_out, std::string* at = nullptr);

// The samples without the rows above and below the picture that are black in all of them:
// the bars of a picture letterboxed into the window.
DumpSamples WithoutBars(const DumpSamples& samples);

// Outside its fades (4 s in, 6 s out) at most this share of a show's samples may be
// near-empty: a moment of black the music asks for, not a stretch of it.
inline constexpr double kMostNearEmptyShare = 0.04;

// A finished show as a viewer sees it, checked with gtest expectations: it starts from
// black and ends on black, something is on screen between its fades, and the middle of
// the picture is never near-white for longer than `longest_white_seconds` (a flash on the
// beat is fine, a blown-out stretch is not).
void ExpectDarkEndsAndNoWhiteStretch(const std::vector<std::filesystem::path>& parts, double longest_white_seconds);

}  // namespace testsupport
