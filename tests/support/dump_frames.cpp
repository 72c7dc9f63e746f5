/*
 * Turns a dump's numbered AVI parts into raw rgb24 frames and measures them for the dump tests.
 * Each reader first asks ffprobe for the frame size of a part. It then has ffmpeg write raw frames
 * to a file in a temporary folder and reads that file back. Readers that span several parts join
 * them through ffmpeg's concat demuxer. SampleDump makes the evenly spaced small frames that
 * WithoutBars, LongestWhiteMiddle and NearEmptyShare judge, and ExpectDarkEndsAndNoWhiteStretch
 * runs these checks with gtest expectations.
 */
#include "support/dump_frames.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Returns false unless ffprobe's output starts with two integers "W,H". On failure, width and
// height may be left partly written.
bool FrameSize(const fs::path& avi, int& width, int& height) {
  const auto probe = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " +
                                Quote(avi));
  return std::sscanf(probe.out.c_str(), "%d,%d", &width, &height) == 2;
}

// Runs ffmpeg with `input` and `filter` into raw RGB and returns the bytes.
Rgb Decode(const std::string& input, const std::string& filter, const std::string& limit = "") {
  TempDir dir;
  const fs::path raw = dir / "frames.rgb";
  RunCommand("ffmpeg -v error -y " + input + (filter.empty() ? "" : " -vf '" + filter + "'") + " " + limit +
                 " -f rawvideo -pix_fmt rgb24 " + Quote(raw),
             1800);
  // When ffmpeg writes no file, the result is an empty buffer, not an error. Callers notice this
  // through their size checks.
  return fs::exists(raw) ? ReadAll(raw) : Rgb{};
}

}  // namespace

std::vector<fs::path> DumpParts(const fs::path& folder, const std::string& title) {
  std::vector<fs::path> parts;
  // Stops at the first missing number, so a gap ends the list. The list is empty when ".01" is
  // absent and never holds more than 99 parts.
  for (int part = 1; part <= 99; ++part) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%02d.avi", part);
    const fs::path file = folder / (title + suffix);
    if (!fs::exists(file)) break;
    parts.push_back(file);
  }
  return parts;
}

// The parts as one input for ffmpeg's concat demuxer, listed in `dir`.
static std::string ConcatInput(const std::vector<fs::path>& parts, const TempDir& dir) {
  const fs::path list = dir / "parts.txt";
  std::string text;
  // Paths are made absolute because the concat demuxer resolves relative entries against the
  // list's own folder. "-safe 0" lets it accept absolute paths.
  for (const fs::path& p : parts) text += "file " + Quote(fs::absolute(p)) + "\n";
  WriteAll(list, text);
  return "-f concat -safe 0 -i " + Quote(list);
}

Rgb FrameAt(const std::vector<fs::path>& parts, double seconds, int& width, int& height) {
  if (parts.empty() || !FrameSize(parts[0], width, height)) return {};
  TempDir dir;
  char at[32];
  // "-ss" comes before the concat input, so ffmpeg seeks in the input; for example, 12.5 is
  // written as "12.5000".
  std::snprintf(at, sizeof at, "%.4f", seconds);
  return Decode("-ss " + std::string(at) + " " + ConcatInput(parts, dir), "", "-frames:v 1");
}

DumpSamples SampleDump(const std::vector<fs::path>& parts, double step, int width) {
  DumpSamples samples;
  int w = 0, h = 0;
  // Checking w <= 0 keeps the height calculation below from dividing by zero.
  if (parts.empty() || !FrameSize(parts[0], w, h) || w <= 0) return samples;
  samples.width = width;
  // Keeps the source's aspect ratio, rounds down to an even height and uses at least 2. For
  // example, a 1366x768 source at 96 wide gives 96*768/1366 = 53, which becomes 52.
  samples.height = std::max(2, (width * h / w) & ~1);
  samples.step = step;
  TempDir dir;
  char filter[96];
  std::snprintf(filter, sizeof filter, "fps=1/%.4f,scale=%d:%d", step, samples.width, samples.height);
  const Rgb all = Decode(ConcatInput(parts, dir), filter);
  const size_t frame_bytes = size_t(samples.width) * samples.height * 3;
  // A trailing partial frame is dropped.
  for (size_t at = 0; at + frame_bytes <= all.size(); at += frame_bytes)
    samples.frames.emplace_back(all.begin() + long(at), all.begin() + long(at + frame_bytes));
  return samples;
}

Rgb FirstFrame(const std::vector<fs::path>& parts, int& width, int& height) {
  if (parts.empty() || !FrameSize(parts.front(), width, height)) return {};
  return Decode("-i " + Quote(parts.front()), "", "-frames:v 1");
}

Rgb LastFrame(const std::vector<fs::path>& parts, int& width, int& height) {
  if (parts.empty() || !FrameSize(parts.back(), width, height)) return {};
  // The last second of the last part; its final frame is the show's last picture.
  const Rgb tail = Decode("-sseof -1 -i " + Quote(parts.back()), "");
  const size_t frame_bytes = size_t(width) * height * 3;
  if (tail.size() < frame_bytes) return {};
  return Rgb(tail.end() - long(frame_bytes), tail.end());
}

double MeanLevel(const Rgb& frame) {
  if (frame.empty()) return 0.0;
  double sum = 0;
  for (const uint8_t v : frame) sum += v;
  return sum / double(frame.size());
}

double NearWhiteMiddle(const Rgb& frame, int width, int height) {
  size_t white = 0, all = 0;
  // For a 96x54 frame, this scans x from 32 to 63 and y from 18 to 35.
  for (int y = height / 3; y < height * 2 / 3; ++y)
    for (int x = width / 3; x < width * 2 / 3; ++x) {
      const uint8_t* p = &frame[(size_t(y) * width + x) * 3];
      white += std::min({p[0], p[1], p[2]}) > 225 ? 1 : 0;
      ++all;
    }
  return all ? double(white) / double(all) : 0.0;
}

double LongestWhiteMiddle(const DumpSamples& samples) {
  int run = 0, longest = 0;
  for (const Rgb& f : samples.frames) {
    // Any frame at or below 0.2 resets the run. For example, five frames in a row at a step of 0.5
    // give 2.5 s.
    run = NearWhiteMiddle(f, samples.width, samples.height) > 0.2 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest * samples.step;
}

double NearEmptyShare(const DumpSamples& samples, double fade_in, double fade_out, std::string* at) {
  const size_t pixels = size_t(samples.width) * samples.height;
  // The end is counted from the number of samples. For example, 100 samples at 0.5 s give 50 s;
  // with a fade_out of 6, samples at 44 s or later are skipped.
  const double end = double(samples.frames.size()) * samples.step - fade_out;
  size_t empty = 0, judged = 0;
  for (size_t i = 0; i < samples.frames.size(); ++i) {
    const double when = double(i) * samples.step;
    if (when < fade_in || when >= end) continue;
    const Rgb& f = samples.frames[i];
    size_t lit = 0;
    for (size_t p = 0; p + 2 < f.size(); p += 3) lit += (f[p] > 24 || f[p + 1] > 24 || f[p + 2] > 24) ? 1 : 0;
    // Integers keep the 15 % test exact. For example, at 96x54 = 5184 pixels, a frame is
    // near-empty when lit is 777 or fewer.
    const bool near_empty = lit * 100 < pixels * 15;
    if (near_empty && at) {
      char line[32];
      std::snprintf(line, sizeof line, "%s%g s", at->empty() ? "" : ", ", when);
      *at += line;
    }
    empty += near_empty ? 1 : 0;
    ++judged;
  }
  return judged ? double(empty) / double(judged) : 0.0;
}

DumpSamples WithoutBars(const DumpSamples& samples) {
  // A row belongs to a bar when it is black in every sample.
  const auto black_row = [&](int y) {
    for (const Rgb& f : samples.frames)
      for (size_t i = size_t(y) * samples.width * 3; i < size_t(y + 1) * samples.width * 3; ++i)
        if (f[i] > 8) return false;
    return true;
  };
  int top = 0, bottom = samples.height;
  while (top < bottom && black_row(top)) ++top;
  while (bottom > top && black_row(bottom - 1)) --bottom;
  // Without this check, an all-black dump would give zero-height frames.
  if (top == bottom) return samples;  // black throughout: nothing to tell bars by
  // The fields follow the struct's order: width, height, step, frames.
  DumpSamples picture{samples.width, bottom - top, samples.step, {}};
  for (const Rgb& f : samples.frames)
    picture.frames.emplace_back(f.begin() + long(size_t(top) * samples.width * 3),
                                f.begin() + long(size_t(bottom) * samples.width * 3));
  return picture;
}

void ExpectDarkEndsAndNoWhiteStretch(const std::vector<std::filesystem::path>& parts, double longest_white_seconds) {
  // A failed ASSERT returns from this function, so later steps never see bad input.
  ASSERT_FALSE(parts.empty());
  int w = 0, h = 0;
  const Rgb first = FirstFrame(parts, w, h);
  // Catches a failed or mis-sized decode before MeanLevel averages the bytes.
  ASSERT_EQ(first.size(), size_t(w) * h * 3);
  EXPECT_LT(MeanLevel(first), 4.0) << "the first frame is not dark";
  const Rgb last = LastFrame(parts, w, h);
  ASSERT_EQ(last.size(), size_t(w) * h * 3);
  EXPECT_LT(MeanLevel(last), 4.0) << "the last frame is not dark";
  const DumpSamples samples = SampleDump(parts, 0.5, 96);
  ASSERT_GT(samples.frames.size(), 10u);
  EXPECT_LE(LongestWhiteMiddle(samples), longest_white_seconds) << "the middle of the picture stays near-white";
  std::string empty;
  // Letterbox bars are removed first so that their black rows do not count as unlit pixels in
  // every sample.
  EXPECT_LE(NearEmptyShare(WithoutBars(samples), 4.0, 6.0, &empty), kMostNearEmptyShare)
      << "next to nothing on screen at " << empty;
}

}  // namespace testsupport
