// The C library tunables the program restarts itself with.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/huge_pages.h"

namespace {

struct TunablesCase {
  const char* existing;
  std::optional<std::string> expected;  // nothing: no restart
};

TEST(HugePages, TunablesKeepTheUsersSettings) {
  const TunablesCase cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2:glibc.malloc.check=3",
       "glibc.malloc.arena_max=2:glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
      // The user's own huge-page choice stands, wherever it is in the list; that is also
      // what stops the restarted program from restarting again.
      {"glibc.malloc.hugetlb=0", std::nullopt},
      {"glibc.malloc.hugetlb=1", std::nullopt},
      {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", std::nullopt},
      // Names that only begin like it are other settings.
      {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb", "glibc.malloc.hugetlb:glibc.malloc.hugetlb=1"},
  };
  for (const TunablesCase& c : cases) {
    SCOPED_TRACE(c.existing ? c.existing : "(unset)");
    EXPECT_EQ(platform::TunablesWithHugePages(c.existing), c.expected);
  }
}

}  // namespace
