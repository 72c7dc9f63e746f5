/*
 * Reads the local wall-clock time from the realtime clock and every other time from
 * std::chrono::steady_clock, counted from program start.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace platform {

namespace {
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
}

LocalTime LocalTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  // Nanoseconds divided by a million give the millisecond: 123456789 ns gives 123.
  return {tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
}

uint64_t MillisecondsSinceStart() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - g_start).count());
}

// Keeps the low 32 bits, so it wraps to 0 after 2^32 ms, about 49.7 days.
uint32_t TickCount32() { return static_cast<uint32_t>(MillisecondsSinceStart()); }

int64_t HighResCounter() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t HighResFrequency() { return 1000000000; }

}  // namespace platform
