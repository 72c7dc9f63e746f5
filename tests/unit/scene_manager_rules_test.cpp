// The scene manager's pure rules: letterboxing, which scene a layer selects, the size of
// a dumped frame's rows and the slice of the song each dumped frame carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "scenes.h"

namespace {

TEST(Letterbox, RenderSizeAndCentredViewport) {
  struct Case {
    int w, h;
    float aspect;
    int rw, rh, vx, vy, wh;
  };
  const float k21_9 = 21.0f / 9.0f, k16_9 = 16.0f / 9.0f;
  const Case cases[] = {
      {1920, 1080, k21_9, 1920, 822, 0, 129, 1080},  // too high: bars above and below
      {2560, 1080, k21_9, 2520, 1080, 20, 0, 1080},  // too wide: bars left and right
      {1920, 1080, k16_9, 1920, 1080, 0, 0, 1080},   // exact: the second branch
      {1366, 768, k16_9, 1365, 768, 0, 0, 768},      // a hair too wide
      {800, 0, k21_9, 2, 1, 399, 0, 1},              // a height of 0 counts as 1
      {1, 1000, k21_9, 1, 1, 0, 499, 1000},          // would be 1 x 0: held at 1
      {0, 500, k21_9, 1, 1, 0, 249, 500},            // would be 0 x 0
  };
  for (const Case& c : cases) {
    const Letterbox box = ComputeLetterbox(c.w, c.h, c.aspect);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.aspect);
    EXPECT_EQ(box.render_width, c.rw);
    EXPECT_EQ(box.render_height, c.rh);
    EXPECT_EQ(box.viewport_x, c.vx);
    EXPECT_EQ(box.viewport_y, c.vy);
    EXPECT_EQ(box.window_width, c.w);
    EXPECT_EQ(box.window_height, c.wh);
  }
}

TEST(Letterbox, BarsAndPictureTileTheWindow) {
  // The frame clears only the bars: a pixel left out would keep the last frame's picture,
  // one counted twice would be cleared under the picture.
  const float k21_9 = 21.0f / 9.0f, k16_9 = 16.0f / 9.0f;
  const struct {
    int w, h;
    float aspect;
    size_t bars;
  } cases[] = {{1920, 1080, k21_9, 2}, {2560, 1080, k21_9, 2}, {1366, 768, k16_9, 1},
               {1920, 1080, k16_9, 0}, {1, 1000, k21_9, 2},   {800, 0, k21_9, 2},
               {0, 500, k21_9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.aspect);
    const Letterbox box = ComputeLetterbox(c.w, c.h, c.aspect);
    const std::vector<std::array<int32_t, 4>> bars = LetterboxBars(box);
    EXPECT_EQ(bars.size(), c.bars);
    std::vector<int> covered(static_cast<size_t>(box.window_width) * box.window_height, 0);
    auto cover = [&](int x0, int y0, int w, int h) {
      for (int y = std::max(y0, 0); y < std::min(y0 + h, box.window_height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + w, box.window_width); ++x)
          ++covered[static_cast<size_t>(y) * box.window_width + x];
    };
    for (const auto& bar : bars) {
      EXPECT_GT(bar[2], 0);
      EXPECT_GT(bar[3], 0);
      cover(bar[0], bar[1], bar[2], bar[3]);
    }
    cover(box.viewport_x, box.viewport_y, box.render_width, box.render_height);
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(covered.size()));
  }
  const std::vector<std::array<int32_t, 4>> bars = LetterboxBars(ComputeLetterbox(1920, 1080, k21_9));
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0], (std::array<int32_t, 4>{0, 0, 1920, 129}));
  EXPECT_EQ(bars[1], (std::array<int32_t, 4>{0, 951, 1920, 129}));
}

TEST(Layers, TrackValueSelectsSceneByTruncation) {
  struct Case {
    float value;
    int expected;
  };
  const Case cases[] = {
      {2.7f, 2},  {-0.5f, 0}, {0.0f, 0},  {-1.0f, -1}, {9.99f, 9}, {10.0f, -1},
      {1e20f, -1}, {-1e20f, -1}, {std::numeric_limits<float>::infinity(), -1},
      {std::nanf(""), 0},  // NaN converts like every track value: to 0
  };
  for (const Case& c : cases) EXPECT_EQ(LayerSceneIndex(c.value, 10), c.expected) << c.value;
  EXPECT_EQ(LayerSceneIndex(0.0f, 0), -1);  // an empty set selects nothing
}

TEST(VideoDump, RowsArePaddedToFourBytes) {
  EXPECT_EQ(DumpRowBytes(1920), 5760u);
  EXPECT_EQ(DumpRowBytes(1366), 4100u);  // 4098 rounded up
  EXPECT_EQ(DumpRowBytes(641), 1924u);   // 1923 rounded up
  EXPECT_EQ(DumpRowBytes(1), 4u);
  EXPECT_EQ(DumpRowBytes(0), 0u);
  EXPECT_EQ(DumpRowBytes(-5), 0u);
}

TEST(VideoDump, AudioSlicesAt44100StereoIncludingTheShortLastOne) {
  const uint32_t per_frame = 2 * 44100 / 30;  // 2940 values, 1470 sample frames
  ASSERT_EQ(per_frame, 2940u);
  const uint64_t total = 3ull * per_frame + 1002;  // three full frames and a short one

  const DumpAudioSlice first = ComputeDumpAudioSlice(per_frame, 0, total, 2);
  EXPECT_EQ(first.first_value, 0u);
  EXPECT_EQ(first.values, 2940u);
  EXPECT_EQ(first.sample_frames, 1470u);

  const DumpAudioSlice third = ComputeDumpAudioSlice(per_frame, 2, total, 2);
  EXPECT_EQ(third.first_value, 5880u);
  EXPECT_EQ(third.values, 2940u);

  const DumpAudioSlice last = ComputeDumpAudioSlice(per_frame, 3, total, 2);
  EXPECT_EQ(last.first_value, 8820u);
  EXPECT_EQ(last.values, 1002u);
  EXPECT_EQ(last.sample_frames, 501u);

  // Past the end: nothing, never an underflowed huge count.
  for (uint32_t frame : {4u, 5u, 1000000u}) {
    const DumpAudioSlice none = ComputeDumpAudioSlice(per_frame, frame, total, 2);
    EXPECT_EQ(none.values, 0u) << frame;
    EXPECT_EQ(none.sample_frames, 0u) << frame;
  }
  // A song that ends exactly on a frame boundary leaves the next frame empty.
  EXPECT_EQ(ComputeDumpAudioSlice(per_frame, 3, 3ull * per_frame, 2).values, 0u);
  // A single value left is less than one stereo sample frame.
  EXPECT_EQ(ComputeDumpAudioSlice(per_frame, 1, per_frame + 1ull, 2).sample_frames, 0u);
  // frame x values per frame beyond 32 bits does not wrap around into the song.
  EXPECT_EQ(ComputeDumpAudioSlice(per_frame, 0xFFFFFFFFu, total, 2).values, 0u);
}

TEST(SceneSets, ProductionsAndTheUnknownId) {
  const auto p8 = SceneSetClasses(8, "x");
  ASSERT_EQ(p8.size(), 10u);
  EXPECT_EQ(p8.front(), "Gh22text");
  EXPECT_EQ(p8[5], "GreetSpinner");
  EXPECT_EQ(p8.back(), "Gh22FftPlanet");
  const auto p0 = SceneSetClasses(0, "x");
  ASSERT_EQ(p0.size(), 5u);
  EXPECT_EQ(p0[1], "Gh22StarSystem");
  EXPECT_EQ(p0[2], "Gh22StarSystem");
  EXPECT_EQ(p0[4], "Gh22StarSystem");
  EXPECT_EQ(SceneSetClasses(6, "x").size(), 1u);
  for (int id : {3, 4, 5, 7, 9, 10}) EXPECT_FALSE(SceneSetClasses(id, "x").empty()) << id;
  try {
    SceneSetClasses(2, "Some Title");
    FAIL() << "no error for production 2";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unrecognized production Some Title");
  }
}

TEST(CommonTracks, FortyTwoInOrderWithTheLayerDefaults) {
  const auto& tracks = CommonTracks();
  ASSERT_EQ(tracks.size(), 42u);
  EXPECT_STREQ(tracks[0].name, "ActiveScene1st");
  EXPECT_EQ(tracks[0].value, 0.0f);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(tracks[i].value, -1.0f) << tracks[i].name;
  EXPECT_STREQ(tracks[13].name, "cameraFoV");
  EXPECT_EQ(tracks[13].value, 45.0f);
  EXPECT_STREQ(tracks[30].name, "lightRange");
  EXPECT_EQ(tracks[30].value, -1.0f);
  EXPECT_STREQ(tracks[41].name, "sceneSkyBoxHeight");
}

}  // namespace
