// The player for any production given on the command line, from its pack in the current
// folder, with information-level log lines on, so the end-to-end tests can play and follow
// every production without another build.
#include <cstdlib>

#include "system/startup.h"
#include "util/log.h"

int main(int argc, char** argv) {
  SetLogVerboseEnabled(true);
  const int production = argc > 1 ? std::atoi(argv[1]) : OXTRELLE_PRODUCTION;
  return RunPlayer(production, OXTRELLE_DATA_MODE);
}
