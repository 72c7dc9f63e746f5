// Process entry: the built-in production and data-file mode, and the whole run.
#include "platform/huge_pages.h"
#include "system/startup.h"

int main(int, char** argv) {
  platform::RestartWithHugePages(argv);
  return RunPlayer(OXTRELLE_PRODUCTION, OXTRELLE_DATA_MODE);
}
