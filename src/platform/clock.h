// Time sources and the lock type used by the engine: milliseconds since start-up,
// a high-resolution counter, the local wall-clock time, and a recursive lock.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

struct LocalTime {
  int hour, minute, second, millisecond;
};

LocalTime LocalTimeNow();

// Milliseconds on a monotonic clock, counted from an arbitrary point before the first call.
uint64_t MillisecondsSinceStart();

// 32-bit millisecond tick counter that wraps like the system tick count does.
uint32_t TickCount32();

// High-resolution monotonic counter and its frequency (counts per second).
int64_t HighResCounter();
int64_t HighResFrequency();

using RecursiveLock = std::recursive_mutex;

}  // namespace platform
