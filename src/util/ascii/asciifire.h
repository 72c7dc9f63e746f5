// Text-mode fire for an AsciiEngine: a heat field three times finer than the screen,
// stepped every 16 ms from sparks in its bottom row, painted as coloured characters.
#pragma once

#include <cstdint>

class AsciiEngine;

class AsciiFire {
 public:
  static constexpr int kHeatRows = 100;
  static constexpr int kHeatColumns = 240;
  static constexpr int kSparkRow = kHeatRows - 1;
  static constexpr int kStepMs = 16;
  static constexpr int kMaxStepsPerDraw = 5;

  // Reseeds the process-wide generator from the clock.
  explicit AsciiFire(AsciiEngine* engine);

  // Runs the steps due since the last call (at most five; a longer backlog is dropped)
  // and paints every cell whose heat shows. The argument is ignored: owners pass -1.
  void Draw(int unused = -1);

  // Forgets the step clock that all fires share, as in a fresh process.
  static void ResetStepClock();

  // One simulation step: decay, propagation, sparks.
  void Step();
  // Writes the heat into `_cells` and onto the engine's screen.
  void Paint();

  AsciiEngine* _engine;
  uint8_t _heat[kHeatRows][kHeatColumns];  // row 0 at the top
  uint8_t _cells[50][80];                  // the values of the last paint, per screen cell
  int32_t _sparks = 25;
  // The owner may retune these between draws.
  double _decay = 0.5;
  double _decay_target = 0.25;
  double _decay_speed = 0.002;
  // Low four bits foreground, high four background, per ramp index.
  uint8_t _ramp[25];
};

// The heat cell kept from a quotient: truncated toward zero and wrapped to 8 bits like
// an integer store; quotients beyond the integer range (a divisor at or near zero) stop
// at its ends instead of being undefined.
uint8_t HeatByte(double quotient);
