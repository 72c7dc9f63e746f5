// The player for any production, from its pack in the current folder, with
// information-level log lines on, so that the end-to-end tests can play every
// production's run tree with one build. The production is the first argument, else
// OXTRELLE_TEST_PRODUCTION, else the configured one.
#include <cstdlib>

#include "system/startup.h"
#include "util/log.h"

int main(int argc, char** argv) {
  SetLogVerboseEnabled(true);
  const char* chosen = argc > 1 ? argv[1] : std::getenv("OXTRELLE_TEST_PRODUCTION");
  return RunPlayer(chosen ? std::atoi(chosen) : OXTRELLE_PRODUCTION, OXTRELLE_DATA_MODE);
}
