// Runs the test build of the player for one production on an Xvfb server of its own.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace testsupport {

// The program started unattended in `dir` for `production`, on a screen of the given size
// ("WxHxD"; an unattended window takes the screen's size), playing or dumping; its exit
// code (or the time-out's) with everything it printed in `output`.
int RunPlayer(const std::filesystem::path& dir, int production, const std::string& screen, bool dump,
              std::chrono::milliseconds timeout, std::string& output);

}  // namespace testsupport
