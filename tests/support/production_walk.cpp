/*
 * Builds a production's show from its pack and turns chosen moments into pictures, with helpers
 * that count and judge those pictures. WalkProduction opens the process's one window, copies the
 * pack alone into a temporary working folder, sets the configuration to the window's size, then
 * draws every moment in ascending order and keeps each picture where it is wanted. ChangedValues
 * and PixelsAbove count values in raw RGB buffers, Shrunk box-filters a series of frames to a
 * narrower width, and ExpectDarkEndsAndNoWhiteStretch combines these with the dump checks to judge
 * a walk.
 */
#include "support/production_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/window.h"
#include "support/test_support.h"
#include "system/show_walk.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/gl_resources.h"
#include "util/gl_window.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The window of this process and its size: a context cannot be made twice.
bool OpenWindowOnce(int width, int height, std::string& error) {
  // Static, so the first successful open fixes the size for every later walk of the process; a
  // failed first open leaves it 0 and the next call tries again.
  static int open_width = 0, open_height = 0;
  if (open_width == 0) {
    if (!OpenGLWindow("oxtrelle walk", width, height, error)) return false;
    open_width = width;
    open_height = height;
  }
  // For example, a first walk at 320x180 followed by one asking for 640x360 fails here with a
  // message naming 320x180.
  if (open_width != width || open_height != height) {
    error = "this process's window is " + std::to_string(open_width) + "x" + std::to_string(open_height);
    return false;
  }
  return true;
}

}  // namespace

ProductionWalk WalkProduction(int production, int width, int height, const std::vector<double>& moments) {
  ProductionWalk walk;
  const fs::path pack = fs::path(OXTRELLE_BINARY_DIR) / "run" / std::to_string(production) / "data.zdr";
  if (!fs::exists(pack)) {
    ADD_FAILURE() << pack << " is missing: build the default target first";
    return walk;
  }
  std::string error;
  if (!OpenWindowOnce(width, height, error)) {
    ADD_FAILURE() << error;
    return walk;
  }
  // From here an engine fatal error throws, so the catch below turns it into a test failure
  // instead of ending the process.
  ThrowOnFatal fatal;
  // The temporary folder becomes the working folder, so the copied pack is the only data the
  // service can read.
  TempDir dir(true);
  ResetDataFileService();
  fs::copy_file(pack, dir / "data.zdr");
  SetDataFileMode(DataFileModeRead);
  CreateSystemConfig(production, DataFileModeRead);
  SystemConfig& config = Config();
  config.width = width;
  config.height = height;
  config.hdc = platform::MainWindow();
  RedrawLoadingScreenAfterEachLoad();
  try {
    ShowWalk show;
    walk.seconds = show.length_seconds();
    const Letterbox& box = show.scenes().letterbox();
    walk.width = box.render_width;
    walk.height = box.render_height;
    walk.each_second.width = walk.width;
    walk.each_second.height = walk.height;
    walk.each_second.step = 1.0;
    // The dump's last frame starts within the song's last thirtieth of a second.
    const double last = (std::ceil(walk.seconds * 30.0) - 1.0) / 30.0;
    // The set orders the moments and drops duplicates, so the show is drawn forward in time once
    // per moment, whether asked for, a whole second or the last frame.
    std::set<double> all(moments.begin(), moments.end());
    for (double s = 0; s < walk.seconds; s += 1.0) all.insert(s);
    all.insert(last);
    const std::set<double> asked(moments.begin(), moments.end());
    for (const double s : all) {
      // Moments before 0 or after the last frame are never drawn, so they show up in neither `at`
      // nor `last`.
      if (s < 0 || s > last) continue;
      show.DrawAt(s);
      Rgb picture = show.Picture();
      if (asked.count(s)) walk.at[s] = picture;
      if (s == last) walk.last = picture;
      // Whole seconds short of the length go to each_second in order; the picture is moved only
      // here, after its copies into `at` and `last`.
      if (s == std::floor(s) && s < walk.seconds) walk.each_second.frames.push_back(std::move(picture));
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "production " << production << ": " << e.what();
  }
  // Shared GL resources and the data service are released after a failure too, so the next walk of
  // the process starts fresh.
  ReleaseSharedGLResources();
  ResetDataFileService();
  return walk;
}

size_t ChangedValues(const Rgb& a, const Rgb& b, int by) {
  size_t changed = 0;
  // Only as many values as the shorter picture holds are compared.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) changed += std::abs(a[i] - b[i]) > by ? 1 : 0;
  return changed;
}

size_t PixelsAbove(const Rgb& picture, int sum) {
  size_t above = 0;
  // Steps three values, one pixel, at a time; values short of a whole pixel at the end are
  // skipped.
  for (size_t i = 0; i + 2 < picture.size(); i += 3) above += picture[i] + picture[i + 1] + picture[i + 2] > sum ? 1 : 0;
  return above;
}

DumpSamples Shrunk(const DumpSamples& samples, int width) {
  DumpSamples small;
  // Never wider than the source; the height keeps the aspect ratio rounded down but is at least 1,
  // so 640x360 shrunk to 96 gives 96x54.
  small.width = std::min(width, samples.width);
  small.height = std::max(1, samples.height * small.width / std::max(samples.width, 1));
  small.step = samples.step;
  for (const Rgb& frame : samples.frames) {
    Rgb out(static_cast<size_t>(small.width) * small.height * 3);
    for (int y = 0; y < small.height; ++y)
      for (int x = 0; x < small.width; ++x) {
        // The mean of the source pixels this one covers.
        const int x0 = x * samples.width / small.width, x1 = std::max(x0 + 1, (x + 1) * samples.width / small.width);
        const int y0 = y * samples.height / small.height,
                  y1 = std::max(y0 + 1, (y + 1) * samples.height / small.height);
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int sy = y0; sy < y1; ++sy)
            for (int sx = x0; sx < x1; ++sx) sum += frame[(static_cast<size_t>(sy) * samples.width + sx) * 3 + c];
          // Integer division rounds the mean down.
          out[(static_cast<size_t>(y) * small.width + x) * 3 + c] = static_cast<uint8_t>(sum / ((x1 - x0) * (y1 - y0)));
        }
      }
    small.frames.push_back(std::move(out));
  }
  return small;
}

void ExpectDarkEndsAndNoWhiteStretch(const ProductionWalk& walk, double longest_white_seconds) {
  // ASSERT ends the check here when ten or fewer whole seconds were drawn, so front() below never
  // reads an empty list.
  ASSERT_GT(walk.each_second.frames.size(), 10u);
  EXPECT_LT(MeanLevel(walk.each_second.frames.front()), 4.0) << "the first frame is not dark";
  EXPECT_LT(MeanLevel(walk.last), 4.0) << "the last frame is not dark";
  // Judged, as a dump is, at 96 pixels across: a blown-out core stays white when the
  // picture is shrunk, thin bright lines over black do not.
  const DumpSamples small = Shrunk(walk.each_second, 96);
  EXPECT_LE(LongestWhiteMiddle(small), longest_white_seconds) << "the middle of the picture stays near-white";
  std::string empty;
  EXPECT_LE(NearEmptyShare(small, 4.0, 6.0, &empty), kMostNearEmptyShare) << "next to nothing on screen at " << empty;
}

}  // namespace testsupport
