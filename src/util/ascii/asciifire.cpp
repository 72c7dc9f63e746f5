/*
 * Simulates a fire on a byte heat grid and paints it onto an AsciiEngine screen. Draw turns
 * elapsed time into whole kStepMs steps on a step clock shared by every fire, runs Step for each,
 * then runs Paint. Step carries heat upward from the rows beneath each cell and drops sparks into
 * the bottom row. Paint folds the grid into screen cells through a colour ramp.
 */
#include "util/ascii/asciifire.h"

#include <cmath>
#include <cstring>

#include "util/ascii/asciiclock.h"
#include "util/ascii/asciiengine.h"
#include "util/random.h"
#include "util/rehearsal.h"

namespace {

// Shared by every fire and set by the first draw of the process.
bool g_clock_started = false;
uint32_t g_step_clock = 0;

}  // namespace

uint8_t HeatByte(double quotient) {
  if (std::isnan(quotient)) return 0;
  constexpr double kLow = -2147483648.0, kHigh = 2147483647.0;
  const double clamped = quotient < kLow ? kLow : (quotient > kHigh ? kHigh : quotient);
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(clamped)) & 0xFFu);
}

AsciiFire::AsciiFire(AsciiEngine* engine) : _engine(engine) {
  std::memset(_heat, 0, sizeof _heat);
  std::memset(_cells, 0, sizeof _cells);
  for (int k = 0; k < 25; ++k) {
    // Ramp index 0 holds 0, 1 holds 4, 2 to 6 hold 12, 7 to 15 hold 14 and the rest hold 15; all
    // are below 16, so Paint always writes background 0.
    _ramp[k] = k == 0 ? 0 : k == 1 ? 4 : k <= 6 ? 12 : k <= 15 ? 14 : 15;
  }
  SeedRandom(AsciiClockNow());
}

void AsciiFire::ResetStepClock() {
  g_clock_started = false;
  g_step_clock = 0;
}

void AsciiFire::Draw(int) {
  if (InRehearsal()) {
    Paint();
    return;
  }
  // After a reset the clock starts at now, so the loop below runs a step at once.
  if (!g_clock_started) {
    g_step_clock = AsciiClockNow();
    g_clock_started = true;
  }
  const uint32_t now = AsciiClockNow();
  int steps = 0;
  while (TickDifference(now, g_step_clock) >= 0) {
    if (++steps > kMaxStepsPerDraw) {
      g_step_clock = now;  // no catching up after a long pause
      break;
    }
    g_step_clock += kStepMs;
    Step();
  }
  Paint();
}

void AsciiFire::Step() {
  if ((_decay_speed > 0.0 && _decay > _decay_target) ||
      (_decay_speed <= 0.0 && _decay < _decay_target)) {
    // Moves decay toward its target by _decay_speed each step; the defaults take about 125 steps,
    // about two seconds, to go from 0.5 to 0.25.
    _decay -= _decay_speed;
  }

  // In place and in reading order, so a cell sees its left neighbour's new value.
  for (int y = 0; y < kSparkRow; ++y) {
    const int below = y + 1;
    for (int x = 0; x < kHeatColumns; ++x) {
      int sum = 0, count = 0;
      for (int yy = below - 1; yy <= below + 1; ++yy) {
        if (yy >= kHeatRows) continue;
        for (int xx = x - 1; xx <= x + 1; ++xx) {
          // Skipping the cell straight below leaves up to eight neighbours, or five on row 98.
          // With eight at 255 and decay 0.5 the cell becomes 2040 / 8.5 = 240.
          if (xx < 0 || xx >= kHeatColumns || (yy == below && xx == x)) continue;
          sum += _heat[yy][xx];
          ++count;
        }
      }
      _heat[y][x] = HeatByte(static_cast<double>(sum) / (_decay + count));
    }
  }

  SeedRandom(AsciiClockNow() * 247238u);
  for (int32_t i = 0; i < _sparks; ++i) {
    for (int j = 0; j < 3; ++j) _heat[kSparkRow][Random() * (kHeatColumns - 1) / kRandomMax] = 0;
    _heat[kSparkRow][Random() * (kHeatColumns - 1) / kRandomMax] = 255;
  }
}

void AsciiFire::Paint() {
  for (int m = 0; m < AsciiEngine::kRows; ++m) {
    for (int c = 0; c < AsciiEngine::kColumns; ++c) {
      int sum = 0;
      for (int y = 2 * m; y <= 2 * m + 1; ++y) {
        for (int x = 3 * c; x <= 3 * c + 2; ++x) sum += _heat[y][x];
      }
      const uint8_t v = static_cast<uint8_t>(sum / 3);  // sums past 767 wrap
      _cells[m][c] = v;
      // v = 123 gives k = 12 and foreground 14; v from 250 up wraps to k = 0 and, like v below 10,
      // leaves the screen cell alone.
      const int k = (v / 10) % 25;
      if (k == 0 || !_engine) continue;
      _engine->_screen[AsciiEngine::kCharacter][m][c] = static_cast<uint8_t>(136 + v / 4);
      _engine->_screen[AsciiEngine::kForeground][m][c] = _ramp[k] & 15;
      _engine->_screen[AsciiEngine::kBackground][m][c] = _ramp[k] >> 4;
    }
  }
}
