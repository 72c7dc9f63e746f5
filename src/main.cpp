// Process entry: everything happens in RunPlayer (system/startup).
#include "system/startup.h"

int main(int argc, char** argv) { return RunPlayer(argc, argv); }
