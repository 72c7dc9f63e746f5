// Process entry: the built-in production and data-file mode, and the whole run.
#include "system/startup.h"

int main() { return RunPlayer(OXTRELLE_PRODUCTION, OXTRELLE_DATA_MODE); }
