// Large blocks of the heap backed by huge pages: the GL driver's textures (a shadow cube
// map of 4096 x 4096 x 6 texels is 384 MB, a multisampled picture buffer tens of MB) are
// fresh memory that it clears, and every 4 KB page of it is a fault into the kernel. On a
// virtual machine, where a fault is dear, that was most of the scenes' loading; with 2 MB
// pages there are 512 times fewer faults for the same bytes.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The C library's tunables string with its huge-page setting for the heap added after
// whatever the user set; nothing when the user already chose a huge-page setting
// (theirs stands).
std::optional<std::string> TunablesWithHugePages(const char* existing);

// The C library reads its tunables only when a process starts, so the program starts
// itself again, once, with the setting added (same process id, arguments and
// environment otherwise). Call first thing in main, before any thread or window exists.
// Returns when the setting is already there or the restart is refused.
void RestartWithHugePages(char** argv);

}  // namespace platform
