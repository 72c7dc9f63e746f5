/*
 * Draws a 256 x 256 colour tile over the whole AsciiEngine screen, rotated and scaled by a
 * fixed-point walk, and animates it. The constructor loads the tile and fills two 256-entry sine
 * tables. Draw looks up the current angle and zoom indices in those tables and renders. It then
 * advances the indices by the 20 ms steps that have passed on a clock shared by every rotozoom.
 */
#include "util/ascii/rotozoom.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/ascii/asciiclock.h"
#include "util/ascii/asciiengine.h"
#include "util/ascii/rawloader.h"
#include "util/data/datafile.h"
#include "util/rehearsal.h"

namespace {

bool g_clock_started = false;
uint32_t g_step_clock = 0;

float SineOf(int i) {
  // The angle step is a double near 2 pi / 255, rounded to float before the sine.
  return std::sin(static_cast<float>(i * 0.024639729632));
}

// Wrapping 32-bit products: the walk's arithmetic is 32-bit by design, and an owner's
// arguments far outside the tables' range must not make it undefined.
int32_t Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

int32_t RotoZoomAngleEntry(int i) {
  return static_cast<int32_t>(static_cast<double>(4096.0f * SineOf(i)) + 3276.8);
}

int32_t RotoZoomZoomEntry(int i) { return static_cast<int32_t>(8192.0f * SineOf(i)); }

RotoZoom::RotoZoom(AsciiEngine* engine) : _engine(engine) {
  loadTile();
  for (int i = 0; i < 256; ++i) {
    _angle_table[i] = RotoZoomAngleEntry(i);
    _zoom_table[i] = RotoZoomZoomEntry(i);
  }
  _angle = 0;
  _zoom = 0;
  _mirror = 0;
}

void RotoZoom::loadTile() {
  const std::string file = kTileFile;
  const std::vector<unsigned char> bytes = LoadFile(file, "rb", false);
  // sizeof _tile is 65536 bytes; longer files are cut to that.
  if (bytes.size() < sizeof _tile) {
    throw std::runtime_error("RotoZoom::loadTile: File " + file + " is only " +
                             std::to_string(bytes.size()) + " bytes, expected 256x256 image!");
  }
  for (size_t i = 0; i < sizeof _tile; ++i) _tile[i] = RemapRawColour(bytes[i]);
}

void RotoZoom::ResetStepClock() {
  g_clock_started = false;
  g_step_clock = 0;
}

void RotoZoom::Render(int a, int b, int zoom) {
  // With a = 4096, b = 0 and zoom 410, s and da are both 4100, so each screen column moves about
  // one texel, and column 79 reads texel 79. Zoom entry 0 gives da = db = 0, and every cell then
  // shows texel 0.
  const int32_t s = Mul(10, zoom);
  const int32_t da = Mul(a, s) >> 12;
  const int32_t db = Mul(b, s) >> 12;
  if (!_engine) return;
  for (int l = 0; l < AsciiEngine::kRows; ++l) {
    for (int m = 0; m < AsciiEngine::kColumns; ++m) {
      const int32_t u = Sub(Mul(m, da), Mul(l, db));
      const int32_t v = Add(Mul(m, db), Mul(l, da));
      // Bits 12 to 19 of each coordinate pick the texel, so the tile repeats every 256 texels in
      // both directions.
      const uint8_t texel = _tile[((v >> 12) & 255) * 256 + ((u >> 12) & 255)];
      const int row = (_mirror & 1) ? AsciiEngine::kRows - 1 - l : l;
      const int column = (_mirror & 2) ? AsciiEngine::kColumns - 1 - m : m;
      _engine->_screen[AsciiEngine::kCharacter][row][column] = 219;
      _engine->_screen[AsciiEngine::kForeground][row][column] = texel;
      _engine->_screen[AsciiEngine::kBackground][row][column] = 0;
    }
  }
}

void RotoZoom::Draw() {
  // Owners may set the indices; only their table range is meaningful.
  const int angle = _angle & 255, zoom = _zoom & 255;
  // The second argument is the angle entry half the table away.
  Render(_angle_table[angle], _angle_table[(angle - 128) & 255], _zoom_table[zoom]);
  if (InRehearsal()) return;

  const uint32_t now = AsciiClockNow();
  if (!g_clock_started) {
    g_step_clock = now;
    g_clock_started = true;
  }
  const int32_t behind = TickDifference(now, g_step_clock);
  if (behind > 0) {
    // n is behind / 20 rounded up. Being 45 ms behind gives 3 steps and leaves the clock 15 ms
    // ahead, so draws in the next 15 ms do not advance. There is no cap; the indices simply wrap
    // at 256.
    const uint32_t n = static_cast<uint32_t>(behind - 1) / kStepMs + 1;
    g_step_clock += kStepMs * n;
    _angle = static_cast<int32_t>((static_cast<uint32_t>(_angle) - n) & 255u);
    _zoom = static_cast<int32_t>((static_cast<uint32_t>(_zoom) + n) & 255u);
  }
}
