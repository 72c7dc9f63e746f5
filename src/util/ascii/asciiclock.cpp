#include "util/ascii/asciiclock.h"

#include <utility>

#include "platform/clock.h"

namespace {

std::function<uint32_t()>& Source() {
  static std::function<uint32_t()> source;
  return source;
}

int g_holds = 0;

}  // namespace

void SetAsciiClock(std::function<uint32_t()> source) { Source() = std::move(source); }

uint32_t AsciiClockNow() { return Source() ? Source()() : platform::TickCount32(); }

HoldAsciiSteps::HoldAsciiSteps() { ++g_holds; }
HoldAsciiSteps::~HoldAsciiSteps() { --g_holds; }
bool AsciiStepsHeld() { return g_holds > 0; }
