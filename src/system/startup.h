// Process start-up and shut-down: configuration, set-up dialog, window and context,
// capability check, data file, main loop and the orderly way down.
#pragma once

#include <cstdint>

struct SystemConfig;

// The whole run for the built-in production and data-file mode; returns the exit code.
// With stop_after_pack the run ends in the orderly way right after the production has
// loaded and the pack is written (write mode), without playing: the build writes each
// production's data.zdr like this.
int RunPlayer(int32_t production, int32_t data_file_mode, bool stop_after_pack = false);

// Switches the set-up dialog does not offer, read from the environment after it:
// OXTRELLE_DUMP_VIDEO=1 acts like "Get &avi" (video-dump mode), OXTRELLE_SYNC_HOST=<host>
// makes the program a sync client of the editor on that host.
void ApplyEnvironmentSwitches(SystemConfig& config);

// Whether start-up must open a window instead of going fullscreen: when dumping video,
// and when acting as sync client to an editor on this machine ("localhost",
// "127.0.0.1" or an empty host, compared exactly).
bool MustForceWindowed(const SystemConfig& config);
