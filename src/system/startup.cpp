#include "system/startup.h"

#include "system/system_config.h"
#include "util/log.h"

int RunPlayer(int, char**) {
  CreateSystemConfig(OXTRELLE_PRODUCTION, OXTRELLE_DATA_MODE);
  Log("Bye!");
  return 0;
}
