/*
 * Tests for the logging helpers. They cover Log's timestamped lines and brace handling, the
 * verbose switch and its default, and how ExitMsg and OX_EXITF fill FatalException's caption,
 * text, message, file and line. They also cover the default fatal path exiting with code 1, and
 * ElapsedTimer's wording by duration.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/test_support.h"
#include "util/log.h"

TEST(Log, LineHasTimestampAndKeepsBracesOfPlainMessages) {
  testing::internal::CaptureStdout();
  // The braces sit in an argument, not in the format string, so they print unchanged.
  Log("{}", "a {b} c");
  Log("{} + {} = {:02}", 1, 2, 3);
  const std::string out = testing::internal::GetCapturedStdout();
  // regex_match must cover the whole capture, so each call writes exactly one line that starts
  // with [HH:MM:SS:mmm].
  const std::regex line(R"(\[\d{2}:\d{2}:\d{2}:\d{3}\] a \{b\} c\n\[\d{2}:\d{2}:\d{2}:\d{3}\] 1 \+ 2 = 03\n)");
  EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(Log, VerboseLinesFollowTheSwitch) {
  // The switch is global, so saving and restoring it keeps the default for the other tests.
  const bool before = LogVerboseEnabled();
  SetLogVerboseEnabled(false);
  testing::internal::CaptureStdout();
  LogVerbose("hidden {}", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  SetLogVerboseEnabled(true);
  testing::internal::CaptureStdout();
  LogVerbose("shown {}", 2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("] shown 2\n"), std::string::npos);
  SetLogVerboseEnabled(before);
}

TEST(Log, DefaultBuildWritesNoInformationLines) { EXPECT_FALSE(LogVerboseEnabled()); }

TEST(ExitMsg, CarriesCaptionTextAndUnchangedBraces) {
  testsupport::ThrowOnFatal guard;
  try {
    ExitMsg("src/x.cpp", 42, "bad {x} here");
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.caption, "Error in file src/x.cpp:42");
    EXPECT_EQ(e.error.text, "Error in file src/x.cpp:42:\nbad {x} here");
    EXPECT_EQ(e.error.message, "bad {x} here");
  }
  // A source named from the build folder, as a compiler cache may hand it over.
  try {
    // Leading ../ parts are stripped from both the caption and the stored file.
    ExitMsg("../../src/x.cpp", 42, "m");
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.caption, "Error in file src/x.cpp:42");
    EXPECT_EQ(e.error.file, "src/x.cpp");
  }
  // __LINE__ + 2 is the OX_EXITF line, so the macro records its own call site.
  const unsigned line = __LINE__ + 2;
  try {
    OX_EXITF("GLEW Error: {}", "Missing GL version");
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "GLEW Error: Missing GL version");
    EXPECT_EQ(e.error.line, line);
  }
}

// setenv runs inside the death-test child, so the parent's environment is untouched. The empty
// pattern accepts any stderr.
TEST(ExitMsg, DefaultPathLogsAndExitsWithCodeOne) {
  // The default handler in a child process: the unattended message box only logs.
  EXPECT_EXIT(
      {
        setenv("OXTRELLE_UNATTENDED", "1", 1);
        ExitMsg("f.cpp", 7, "boom {}");
      },
      testing::ExitedWithCode(1), "");
}

// Below 1000 ms the text ends in "milliseconds." with no newline. From 60000 ms on, leftover
// milliseconds are dropped: 125500 gives 2 minutes and 5 seconds.
TEST(ElapsedTimer, FormatsByMagnitude) {
  EXPECT_EQ(ElapsedTimer::FormatElapsed("job", 999), "job finished, time elapsed: 999 milliseconds.");
  EXPECT_EQ(ElapsedTimer::FormatElapsed("job", 1000), "job finished, time elapsed: 1.000 seconds\n");
  EXPECT_EQ(ElapsedTimer::FormatElapsed("job", 59999), "job finished, time elapsed: 59.999 seconds\n");
  EXPECT_EQ(ElapsedTimer::FormatElapsed("job", 60000), "job finished, time elapsed: 1 minutes and 0 seconds\n");
  EXPECT_EQ(ElapsedTimer::FormatElapsed("job", 125500), "job finished, time elapsed: 2 minutes and 5 seconds\n");
}
