// Faulting in the loading's heap ahead of it, on helper threads.
//
// On the virtual machines the player runs on, the first write to a page of fresh memory is
// a fault into the kernel and into the host behind it: 100 MB of huge pages take about
// 140 ms the first time and 5 ms the next. The loading allocates a few hundred MB on the
// main thread (decoded pictures, meshes, the driver's textures and picture-size buffers,
// which it clears), so the main thread paid that for every page, about a third of the
// loading. HeapPrefault takes a block of the heap when the window's size is known, has
// helpers write to every page of it while the window is made and the pack inflates, and
// hands it back to the allocator, which keeps it: the loading's allocations then land on
// pages that are already there. Finish, once the show runs, returns what the loading did
// not use to the system (called before the first frame, it made that frame 15-20 ms dearer:
// the frame faulted in again the pages the loading had freed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace platform {

// What to fault in for a window of width x height and a pack of pack_bytes: the
// picture-size buffers the show draws into (4-sample colour and depth, the resolve and
// common buffers, the 3D renderer's glow buffers: about 48 bytes a pixel) and the scenes'
// assets, which the loading grows to 8 to 19 times what they take in the pack (measured
// over the nine productions); sixteen times covers most without holding much unused.
size_t LoadingHeapBytes(int width, int height, uint64_t pack_bytes);

class HeapPrefault {
 public:
  HeapPrefault() = default;
  ~HeapPrefault() { Finish(); }
  HeapPrefault(const HeapPrefault&) = delete;
  HeapPrefault& operator=(const HeapPrefault&) = delete;

  // Takes `bytes` of the heap (at most a quarter of the machine's memory) and starts
  // helpers that fault it in and free it; returns at once. Does nothing on a machine with
  // one core (the faults would only move, not overlap) or when started before.
  void Start(size_t bytes);

  // Waits until the helpers are done and the block is back with the allocator.
  void WaitUntilFaultedIn();

  // Waits for the helpers and gives the heap's unused pages back to the system; from here
  // on the heap's top goes back beyond 64 MB free (the C library's own rule beside the
  // threshold Start sets). Idempotent.
  void Finish();

  // Bytes the helpers took (0 before Start or when it did nothing).
  size_t bytes() const { return _bytes; }

 private:
  std::vector<std::thread> _helpers;
  size_t _bytes = 0;
  bool _started = false;
  bool _tuned = false;  // the allocator's thresholds are ours until Finish
  bool _finished = false;
};

}  // namespace platform
