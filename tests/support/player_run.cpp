/*
 * Runs the player once under an X server of its own with unattended settings and returns its exit
 * code and output.
 */
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <map>

#include "support/test_support.h"
#include "support/x_session.h"

namespace testsupport {

int RunPlayer(const std::filesystem::path& dir, int production, const std::string& screen, bool dump,
              std::chrono::milliseconds timeout, std::string& output) {
  XServer x(screen);
  EXPECT_TRUE(x.ok());
  // The dummy SDL audio driver lets the player run without a sound device.
  std::map<std::string, std::string> env{{"DISPLAY", x.display()},
                                         {"SDL_AUDIODRIVER", "dummy"},
                                         {"OXTRELLE_UNATTENDED", "1"},
                                         {"OXTRELLE_TEST_PRODUCTION", std::to_string(production)}};
  if (dump) env.emplace("OXTRELLE_DUMP_VIDEO", "1");
  // `x` is declared first, so the server is destroyed only after the player object is gone.
  ChildProcess player(OXTRELLE_PRODUCTION_PROGRAM, dir.string(), env);
  const int code = player.Wait(timeout);
  output = player.output();
  return code;
}

}  // namespace testsupport
