// Runs the test build of the player for one production on an Xvfb server of its own, and
// reads single frames back from the AVI files a dump run writes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The program started unattended in `dir` for `production`, on a screen of the given size
// ("WxHxD"; an unattended window takes the screen's size), playing or dumping; its exit
// code (or the time-out's) with everything it printed in `output`.
int RunPlayer(const std::filesystem::path& dir, int production, const std::string& screen, bool dump,
              std::chrono::milliseconds timeout, std::string& output);

// One frame of the AVI at the time, as RGB bytes, decoded by ffmpeg into `scratch`.
std::vector<unsigned char> AviFrameAt(const std::filesystem::path& avi, double seconds,
                                      const std::filesystem::path& scratch);

}  // namespace testsupport
