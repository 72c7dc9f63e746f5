// A rotating, zooming and wobbling 256 x 256 tile on an AsciiEngine in full-block
// characters, walked in 32-bit fixed point; its indices advance one step per 20 ms.
#pragma once

#include <cstdint>

class AsciiEngine;

class RotoZoom {
 public:
  static constexpr int kStepMs = 20;
  static constexpr const char* kTileFile = "data/scenes/qrt20/textbigsprite/zendis.raw";

  // Loads the tile (throws std::runtime_error naming the file when it is too short) and
  // builds the tables.
  explicit RotoZoom(AsciiEngine* engine);

  // Renders the whole screen from the current indices, then advances them by the time
  // that has passed (the first call of the process only starts the clock).
  void Draw();

  // The tile walk: (a, b) is the step along a screen row, zoom scales it.
  void Render(int a, int b, int zoom);

  void loadTile();

  // Forgets the step clock that all rotozooms share, as in a fresh process.
  static void ResetStepClock();

  AsciiEngine* _engine;
  int32_t _angle = 0;   // 0..255
  int32_t _zoom = 0;    // 0..255
  int32_t _mirror = 0;  // 0 as computed, 1 rows reversed, 2 columns reversed, 3 both
  int32_t _angle_table[256];
  int32_t _zoom_table[256];
  uint8_t _tile[256 * 256];  // remapped colour indices, row-major
};

// Entry i of the tables: 4096 s(i) + 3276.8 and 8192 s(i), truncated, where s(i) is the
// single-precision sine of i x 0.024639729632.
int32_t RotoZoomAngleEntry(int i);
int32_t RotoZoomZoomEntry(int i);
