// The switches the set-up dialog does not offer, read from the environment after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"
#include "system/startup.h"
#include "system/system_config.h"

namespace {

// Each test starts with both variables unset and a freshly created config, so a switch set by one
// test cannot leak into the next.
class EnvironmentSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("OXTRELLE_DUMP_VIDEO");
    unsetenv("OXTRELLE_SYNC_HOST");
    CreateSystemConfig(8, 1);
  }
  // Repeating SetUp here clears what the test set, so later tests in the same process see an
  // untouched environment.
  void TearDown() override { SetUp(); }
};

TEST_F(EnvironmentSwitches, NothingSetChangesNothing) {
  ApplyEnvironmentSwitches(Config());
  EXPECT_EQ(Config().dumpVideo, 0);
  EXPECT_EQ(Config().syncClient, 0);
  EXPECT_STREQ(Config().syncHost, "127.0.0.1");
}

TEST_F(EnvironmentSwitches, DumpVideoOnlyWithOne) {
  // Any value other than "1", such as "yes", leaves dumpVideo at 0.
  setenv("OXTRELLE_DUMP_VIDEO", "yes", 1);
  ApplyEnvironmentSwitches(Config());
  EXPECT_EQ(Config().dumpVideo, 0);
  setenv("OXTRELLE_DUMP_VIDEO", "1", 1);
  ApplyEnvironmentSwitches(Config());
  EXPECT_EQ(Config().dumpVideo, 1);
  // Like "Get avi": the window is not fullscreen.
  EXPECT_TRUE(MustForceWindowed(Config()));
}

TEST_F(EnvironmentSwitches, SyncHostMakesASyncClientOfThatHost) {
  setenv("OXTRELLE_SYNC_HOST", "editor.example", 1);
  ApplyEnvironmentSwitches(Config());
  EXPECT_EQ(Config().syncClient, 1);
  EXPECT_STREQ(Config().syncHost, "editor.example");
  EXPECT_FALSE(MustForceWindowed(Config()));
  // A local sync host forces windowed mode, while the remote host above did not.
  setenv("OXTRELLE_SYNC_HOST", "localhost", 1);
  ApplyEnvironmentSwitches(Config());
  EXPECT_TRUE(MustForceWindowed(Config()));
}

TEST_F(EnvironmentSwitches, AnEmptyHostIsNotSetAndATooLongOneIsRefused) {
  // An empty value counts as unset, so no sync client is made.
  setenv("OXTRELLE_SYNC_HOST", "", 1);
  ApplyEnvironmentSwitches(Config());
  EXPECT_EQ(Config().syncClient, 0);
  setenv("OXTRELLE_SYNC_HOST", std::string(300, 'h').c_str(), 1);
  // ThrowOnFatal turns the fatal error into an exception, which lets FatalMessage capture it; the
  // refused host leaves syncClient at 0.
  testsupport::ThrowOnFatal fatal;
  EXPECT_EQ(testsupport::FatalMessage([] { ApplyEnvironmentSwitches(Config()); }),
            "OXTRELLE_SYNC_HOST is 300 characters long; at most 255 fit");
  EXPECT_EQ(Config().syncClient, 0);
}

}  // namespace
