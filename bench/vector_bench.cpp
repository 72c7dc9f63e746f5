// Speed of the SVG reader and of path tessellation: a generated drawing of 100 closed
// paths (cubic curves and lines, about 250 units of outline each), read once and
// tessellated at the spacing the vector-path scene uses.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "util/data/datafile.h"
#include "util/vectorengine/vectorengine.h"

namespace {

// A fixed generator, so every run reads the same drawing.
struct Lcg {
  // 64-bit state; unsigned arithmetic wraps modulo 2^64 in Next.
  uint64_t state;
  double Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the top 53 bits and divides by 2^53, giving a value in [0, 1).
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// Blobs on a 10 x 10 grid: eight cubic arcs round a wobbly circle, half of them in
// relative coordinates, with a straight notch, closed.
std::string MakeDrawing(int paths) {
  // A fixed seed, so every run writes the same radii and the same file.
  Lcg rng{2024};
  std::string svg = "<svg width=\"1000\" height=\"1000\" xmlns=\"http://www.w3.org/2000/svg\">\n<g>\n";
  for (int p = 0; p < paths; ++p) {
    // Path p sits in column p % 10 and row p / 10, so p = 37 is centred at (750, 350).
    const double cx = 50 + 100 * (p % 10);
    const double cy = 50 + 100 * (p / 10);
    std::vector<double> radius(9);
    // Radii fall in [32, 44); radius[8] repeats radius[0], so the eighth arc ends where the path
    // started.
    for (int k = 0; k < 8; ++k) radius[k] = 32 + 12 * rng.Next();
    radius[8] = radius[0];
    std::string d = fmt::format("M {:.3f} {:.3f}", cx + radius[0], cy);
    double x = cx + radius[0], y = cy;
    for (int k = 0; k < 8; ++k) {
      const double a0 = k * M_PI / 4, a1 = (k + 1) * M_PI / 4;
      const double r0 = radius[k], r1 = radius[k + 1];
      // This is the usual cubic handle length for a circular arc, 4/3·tan(θ/4) with θ = π/4,
      // scaled by the mean of the two radii; for r = 38 it is about 10.1.
      const double h = 4.0 / 3.0 * std::tan(M_PI / 16.0) * (r0 + r1) / 2;  // eighth-circle handle
      // The first control point moves h from the arc start along its tangent (−sin a0, cos a0).
      const double x1 = cx + r0 * std::cos(a0) - h * std::sin(a0), y1 = cy + r0 * std::sin(a0) + h * std::cos(a0);
      const double x3 = cx + r1 * std::cos(a1), y3 = cy + r1 * std::sin(a1);
      // The second control point moves h back from the arc end along the tangent at a1.
      const double x2 = x3 + h * std::sin(a1), y2 = y3 - h * std::cos(a1);
      // Even arcs use absolute C; odd arcs use relative c, offset from the current point (x, y),
      // so the reader's handling of both forms is exercised.
      if (k % 2 == 0) {
        d += fmt::format(" C {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f}", x1, y1, x2, y2, x3, y3);
      } else {
        d += fmt::format(" c {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f}", x1 - x, y1 - y, x2 - x, y2 - y, x3 - x,
                         y3 - y);
      }
      x = x3;
      y = y3;
      // After the fifth arc (k = 4): a relative step 8 left, then 8 along y, then an absolute L
      // back to the arc end, so (x, y) is the current point again.
      if (k == 4) {
        d += fmt::format(" l {:.3f} 0 l 0 {:.3f} L {:.3f} {:.3f}", -8.0, 8.0, x, y);
      }
    }
    d += " Z";
    // The fill colour is the index times an odd constant in unsigned 32-bit arithmetic, masked to
    // 24 bits and printed as six hex digits.
    svg += fmt::format("<path fill=\"#{:06x}\" d=\"{}\"/>\n", (p * 2654435761u) & 0xFFFFFF, d);
  }
  return svg + "</g>\n</svg>\n";
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("oxtrelle-vector-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "blobs.svg").string();
  const std::string drawing = MakeDrawing(100);
  // The temporary stream is flushed and closed at the end of this statement, before any engine
  // opens the file.
  std::ofstream(file, std::ios::binary) << drawing;
  SetDataFileMode(DataFileModeLoose);

  constexpr int kRuns = 15;
  std::vector<double> load_s, tess_s;
  size_t points = 0, segments = 0, paths = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    // The LoadSVG time is the constructor's time, since the file is read while the engine is
    // built.
    VectorEngine engine(file, 16.0f / 9.0f);
    auto t1 = std::chrono::steady_clock::now();
    const std::vector<glm::vec3> all = engine.GetPoints(0.1f);
    auto t2 = std::chrono::steady_clock::now();
    load_s.push_back(Seconds(t0, t1));
    tess_s.push_back(Seconds(t1, t2));
    // These counts are overwritten on each run, so the last run's counts are printed.
    points = all.size();
    paths = engine.paths.size();
    segments = 0;
    for (const auto& path : engine.paths) segments += path->given_segments.size();
  }
  // The folder is removed before the check, so a failing run leaves no files behind.
  fs::remove_all(dir);
  if (paths != 100 || points == 0) {
    std::fprintf(stderr, "unexpected drawing: %zu paths, %zu points\n", paths, points);
    return 1;
  }
  // After sorting the 15 times, index 7 is the median and index 0 the best.
  std::sort(load_s.begin(), load_s.end());
  std::sort(tess_s.begin(), tess_s.end());
  std::printf("drawing: %zu bytes, %zu paths, %zu segments\n", drawing.size(), paths, segments);
  std::printf("LoadSVG:             median %8.3f ms  (best %8.3f ms)\n", load_s[kRuns / 2] * 1e3, load_s[0] * 1e3);
  std::printf("GetPoints(0.1):      median %8.3f ms  (best %8.3f ms)  %zu points, %.1f M points/s\n",
              tess_s[kRuns / 2] * 1e3, tess_s[0] * 1e3, points, static_cast<double>(points) / tess_s[kRuns / 2] / 1e6);
  return 0;
}
