// The player for the production named by OXTRELLE_TEST_PRODUCTION (else the configured
// one), with information-level log lines on, so that the end-to-end tests can run every
// production's run tree with one build. Otherwise the same program.
#include <cstdlib>

#include "system/startup.h"
#include "util/log.h"

int main() {
  SetLogVerboseEnabled(true);
  const char* chosen = std::getenv("OXTRELLE_TEST_PRODUCTION");
  return RunPlayer(chosen ? std::atoi(chosen) : OXTRELLE_PRODUCTION, OXTRELLE_DATA_MODE);
}
