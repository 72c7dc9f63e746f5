// The millisecond clock the text-mode effects step by: the system's wrapping 32-bit tick
// counter, which tests may replace to drive the effects through time.
#pragma once

#include <cstdint>
#include <functional>

// An empty function restores the system counter.
void SetAsciiClock(std::function<uint32_t()> source);
uint32_t AsciiClockNow();

// How far `later` lies after `earlier` on the wrapping counter; negative when it lies
// before. Valid for readings less than 2^31 ms (about 24 days) apart, and unlike a plain
// comparison it keeps working when the counter wraps after 49.7 days.
inline int32_t TickDifference(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}
