// The player with information-level log lines switched on, so the end-to-end tests can
// follow start-up and shut-down step by step. Otherwise the same program, down to its
// restart with huge pages for the heap.
#include "platform/huge_pages.h"
#include "system/startup.h"
#include "util/log.h"

int main(int, char** argv) {
  platform::RestartWithHugePages(argv);
  SetLogVerboseEnabled(true);
  return RunPlayer(OXTRELLE_PRODUCTION, OXTRELLE_DATA_MODE);
}
