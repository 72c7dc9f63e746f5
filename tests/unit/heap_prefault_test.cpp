// The loading's heap faulted in ahead by helpers, and given back after.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/heap_prefault.h"

namespace {

constexpr size_t kMB = 1u << 20;

// The share of the pages of [p, p + bytes) the kernel holds in memory, found without
// touching them.
double ResidentShare(const void* p, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
  std::vector<unsigned char> resident((end - begin) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) return -1.0;
  size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return static_cast<double>(count) / static_cast<double>(resident.size());
}

TEST(HeapPrefault, AllocationsLandOnFaultedInPagesUntilFinishGivesTheRestBack) {
  platform::HeapPrefault prefault;
  prefault.Start(64 * kMB);
  if (prefault.bytes() == 0) GTEST_SKIP() << "one core: nothing is faulted in ahead";
  EXPECT_EQ(prefault.bytes(), 64 * kMB);
  prefault.WaitUntilFaultedIn();

  // Never written here: resident because a helper wrote to the heap it comes from.
  char* block = static_cast<char*>(std::malloc(16 * kMB));
  ASSERT_NE(block, nullptr);
  EXPECT_GE(ResidentShare(block, 16 * kMB), 0.9);
  std::free(block);

  // What the loading did not use goes back to the system.
  prefault.Finish();
  char* again = static_cast<char*>(std::malloc(16 * kMB));
  ASSERT_NE(again, nullptr);
  const double share = ResidentShare(again, 16 * kMB);
  EXPECT_GE(share, 0.0);
  EXPECT_LE(share, 0.1);
  std::free(again);
  prefault.Finish();  // once is enough
}

}  // namespace
