/*
 * Holds an optional replacement clock in a function-local static; AsciiClockNow calls it when set,
 * otherwise the platform's 32-bit tick counter.
 */
#include "util/ascii/asciiclock.h"

#include <utility>

#include "platform/clock.h"

namespace {

std::function<uint32_t()>& Source() {
  static std::function<uint32_t()> source;
  return source;
}

}  // namespace

void SetAsciiClock(std::function<uint32_t()> source) { Source() = std::move(source); }

uint32_t AsciiClockNow() { return Source() ? Source()() : platform::TickCount32(); }
