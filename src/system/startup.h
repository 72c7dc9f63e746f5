// Process start-up and shut-down: configuration, set-up dialog, window and context,
// capability check, data file, main loop and the orderly way down.
#pragma once

#include <cstdint>

struct SystemConfig;

// The whole run for the built-in production and data-file mode; returns the exit code.
int RunPlayer(int32_t production, int32_t data_file_mode);

// Whether start-up must open a window instead of going fullscreen: when dumping video,
// and when acting as sync client to an editor on this machine ("localhost",
// "127.0.0.1" or an empty host, compared exactly).
bool MustForceWindowed(const SystemConfig& config);
