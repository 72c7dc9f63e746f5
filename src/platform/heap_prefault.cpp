#include "platform/heap_prefault.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace platform {

namespace {

// Blocks below this come from the heap: where the C library's own rule, which raises the
// threshold as large blocks are freed, ends up (setting one threshold turns the rule off).
// The warm heap then serves the loading's large blocks too.
constexpr int kMmapThreshold = 32 << 20;
// Beside that threshold the rule trims the heap's top beyond twice it; while loading, never.
constexpr int kTrimThreshold = 2 * kMmapThreshold;
constexpr size_t kPage = 4096;
// Two fault the block in well before the loading needs it. Four made the window's creation
// beside them about 60 ms slower, more than they gained; one was late for the loading.
constexpr unsigned kMaxHelpers = 2;
constexpr int kDefaultMmapMax = 65536;

// One block, a slice for each helper; the last helper done frees it.
struct Block {
  char* bytes = nullptr;
  std::atomic<unsigned> busy{0};
};

void FaultIn(const std::shared_ptr<Block>& block, size_t begin, size_t end) {
  // Through a volatile pointer: writes to memory freed right after may otherwise be dropped.
  volatile char* bytes = block->bytes;
  for (size_t offset = begin; offset < end; offset += kPage) bytes[offset] = 0;
  if (block->busy.fetch_sub(1) == 1) std::free(block->bytes);
}

}  // namespace

size_t LoadingHeapBytes(int width, int height, uint64_t pack_bytes) {
  const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  return 48 * pixels + static_cast<size_t>(std::min<uint64_t>(pack_bytes, 1ull << 32) * 16);
}

void HeapPrefault::Start(size_t bytes) {
  if (_started) return;
  _started = true;
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return;
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0)
    bytes = std::min(bytes, static_cast<size_t>(pages) / 4 * static_cast<size_t>(page_size));
  bytes -= bytes % kPage;
  if (bytes == 0) return;

  // The block comes from the heap, not from a mapping of its own (which would go back to
  // the system when freed), and the heap keeps it when it is freed, until Finish.
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  _tuned = true;
  auto block = std::make_shared<Block>();
  mallopt(M_MMAP_MAX, 0);
  block->bytes = static_cast<char*>(std::malloc(bytes));
  mallopt(M_MMAP_MAX, kDefaultMmapMax);
  if (!block->bytes) return;
  _bytes = bytes;

  const unsigned helpers = std::min(cores - 1, kMaxHelpers);
  const size_t slice = (bytes / helpers + kPage - 1) / kPage * kPage;
  block->busy = helpers;
  for (unsigned i = 0; i < helpers; ++i) {
    const size_t begin = std::min(bytes, i * slice), end = std::min(bytes, begin + slice);
    try {
      _helpers.emplace_back(FaultIn, block, begin, end);
    } catch (const std::system_error&) {
      FaultIn(block, begin, end);  // no thread to be had: this slice is faulted in here
    }
  }
}

void HeapPrefault::WaitUntilFaultedIn() {
  for (std::thread& helper : _helpers) helper.join();
  _helpers.clear();
}

void HeapPrefault::Finish() {
  if (_finished || !_started) return;
  _finished = true;
  WaitUntilFaultedIn();
  if (!_tuned) return;
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  malloc_trim(0);
}

}  // namespace platform
