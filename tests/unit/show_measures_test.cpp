// The measures the section checks judge a whole show by, on pictures made up for them.
#include <gtest/gtest.h>

#include "support/dump_frames.h"

namespace {

using testsupport::DumpSamples;
using testsupport::Rgb;

// A 10 x 10 sample with `lit` of its pixels at `level`, the rest black.
Rgb Sample(int lit, uint8_t level) {
  Rgb rgb(10 * 10 * 3, 0);
  for (int i = 0; i < lit; ++i) rgb[size_t(i) * 3 + 1] = level;
  return rgb;
}

TEST(ShowMeasures, NearEmptySamplesAreCountedOutsideTheFadesOnly) {
  struct Case {
    const char* what;
    std::vector<Rgb> frames;  // one a second
    double share;
    std::string at;
  };
  const Rgb black = Sample(0, 0), full = Sample(100, 200), small = Sample(14, 255), dim = Sample(60, 24),
            enough = Sample(15, 30);
  const std::vector<Case> cases = {
      {"black fades around a lit middle", {black, full, full, full, full, black}, 0.0, ""},
      {"a small subject alone on black", {black, full, small, full, full, black}, 0.25, "2 s"},
      {"a dim picture", {black, dim, full, dim, full, black}, 0.5, "1 s, 3 s"},
      {"15 % lit is something", {black, enough, enough, enough, enough, black}, 0.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DumpSamples samples{10, 10, 1.0, c.frames};
    std::string at;
    EXPECT_DOUBLE_EQ(testsupport::NearEmptyShare(samples, 1.0, 1.0, &at), c.share);
    EXPECT_EQ(at, c.at);
  }
}

}  // namespace

namespace {

TEST(ShowMeasures, BarsAreTheRowsBlackInEverySample) {
  // 4 x 6 samples: rows 0 and 5 always black, row 1 lit in one sample only.
  auto sample = [](std::initializer_list<int> lit_rows) {
    Rgb rgb(4 * 6 * 3, 0);
    for (const int row : lit_rows) rgb[size_t(row) * 4 * 3] = 200;
    return rgb;
  };
  const DumpSamples samples{4, 6, 0.5, {sample({2, 3}), sample({1, 4}), sample({})}};
  const DumpSamples picture = testsupport::WithoutBars(samples);
  EXPECT_EQ(picture.width, 4);
  EXPECT_EQ(picture.height, 4);
  EXPECT_EQ(picture.step, 0.5);
  ASSERT_EQ(picture.frames.size(), 3u);
  EXPECT_EQ(picture.frames[1][0], 200) << "row 1 of the window is the picture's first";
  // A show black throughout keeps its rows, and with them its near-empty count.
  const DumpSamples black{4, 6, 1.0, {sample({}), sample({}), sample({})}};
  EXPECT_EQ(testsupport::WithoutBars(black).height, 6);
  EXPECT_EQ(testsupport::NearEmptyShare(testsupport::WithoutBars(black), 0.0, 0.0), 1.0);
}

}  // namespace
