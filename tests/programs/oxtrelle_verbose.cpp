// The player with information-level log lines switched on, so the end-to-end tests can
// follow start-up and shut-down step by step. Otherwise the same program.
#include "system/startup.h"
#include "util/log.h"

int main() {
  SetLogVerboseEnabled(true);
  return RunPlayer(OXTRELLE_PRODUCTION, OXTRELLE_DATA_MODE);
}
