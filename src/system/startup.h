// Process start-up and shut-down: configuration, set-up dialog, window and context,
// capability check, data file, main loop and the orderly way down.
#pragma once

int RunPlayer(int argc, char** argv);
