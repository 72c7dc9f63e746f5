/*
 * Keeps one process-wide decode-ahead state behind a mutex. Start fills it with the pack's picture
 * entries, in pack order and one per name, and launches a helper thread. The helper walks the
 * slots in order: it decodes each Pending one outside the lock, publishes it as Ready or Failed,
 * and pauses while the decoded bytes held reach kDecodeAheadBytes. TakeDecodedPicture claims a
 * slot by name: a Pending one is marked Taken so the helper skips it, a Decoding one is waited on,
 * and a Ready one is moved out with its bytes released. Stop joins the helper and drops every
 * slot, and one condition variable signals every state change in both directions.
 */
#include "util/texture/decode_ahead.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "util/texture/image_guard.h"

namespace {

// The helper moves a slot from Pending through Decoding to Ready or Failed, and the loading moves
// a Pending or Ready slot to Taken; `bytes` counts towards `ahead` only while the slot is Ready.
struct Slot {
  enum class State { Pending, Decoding, Ready, Taken, Failed };
  const DataFileEntry* entry = nullptr;
  State state = State::Pending;
  DecodedPicture picture;
  size_t bytes = 0;
};

struct DecodeAhead {
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;
  bool stop = false;
  int largest_side = 0;
  size_t ahead = 0;  // decoded bytes held for the loading
  bool idle = false;  // done, or waiting for the loading to take what it holds
  std::vector<Slot> slots;
  std::unordered_map<std::string, size_t> by_name;
  std::thread helper;
};

DecodeAhead& Shared() {
  static DecodeAhead shared;
  return shared;
}

void DecodeInOrder(DecodeAhead& d) {
  for (Slot& slot : d.slots) {
    std::unique_lock<std::mutex> lock(d.mutex);
    const auto may_go_on = [&] {
      // The budget is checked before decoding, so it can be passed by one picture: at 60 MiB held,
      // a 16 MiB picture is still decoded, leaving 76 MiB.
      return d.stop || d.ahead < kDecodeAheadBytes || slot.state != Slot::State::Pending;
    };
    if (!may_go_on()) {
      d.idle = true;
      d.changed.notify_all();
      d.changed.wait(lock, may_go_on);
      d.idle = false;
    }
    if (d.stop) return;
    if (slot.state != Slot::State::Pending) continue;  // the loading came first
    slot.state = Slot::State::Decoding;
    // The lock is released during decoding so the loading can take other slots; the Decoding state
    // makes TakeDecodedPicture wait for this one.
    lock.unlock();

    DecodedPicture picture;
    const std::vector<unsigned char>& bytes = slot.entry->bytes;
    const bool decoded =
        DecodePicture(slot.entry->name, bytes.data(), bytes.size(), d.largest_side, picture).empty();

    lock.lock();
    if (decoded) {
      // The decoded size is width × height × channels, so a 1024 × 1024 RGBA picture holds 4 MiB
      // against the budget.
      slot.bytes = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) *
                   static_cast<size_t>(picture.channels);
      slot.picture = std::move(picture);
      d.ahead += slot.bytes;
      slot.state = Slot::State::Ready;
    } else {
      slot.state = Slot::State::Failed;
    }
    d.changed.notify_all();
  }
  // After the last slot, idle stays set so that WaitUntilIdle returns from then on.
  const std::lock_guard<std::mutex> lock(d.mutex);
  d.idle = true;
  d.changed.notify_all();
}

}  // namespace

void PictureDecodeAhead::Start(const std::vector<DataFileEntry>& entries, int largest_side) {
  DecodeAhead& d = Shared();
  {
    const std::lock_guard<std::mutex> lock(d.mutex);
    if (d.running) return;
    d.slots.clear();
    d.by_name.clear();
    for (const DataFileEntry& entry : entries) {
      if (!HasKnownImageSignature(entry.bytes.data(), entry.bytes.size())) continue;
      // For a duplicate name only the first entry gets a slot.
      if (!d.by_name.emplace(entry.name, d.slots.size()).second) continue;
      Slot slot;
      // This points into the caller's vector, so `entries` must stay unchanged until Stop.
      slot.entry = &entry;
      d.slots.push_back(std::move(slot));
    }
    // With no pictures no thread starts and `_running` stays false, so Stop and WaitUntilIdle
    // return at once and TakeDecodedPicture sees `running` false.
    if (d.slots.empty()) return;
    d.largest_side = largest_side;
    d.ahead = 0;
    d.stop = false;
    d.idle = false;
    d.running = true;
  }
  try {
    d.helper = std::thread(DecodeInOrder, std::ref(d));
  } catch (const std::system_error&) {
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.running = false;  // no thread to be had: the loading decodes everything itself
    d.slots.clear();
    d.by_name.clear();
    return;
  }
  _running = true;
}

void PictureDecodeAhead::Stop() {
  if (!_running) return;
  _running = false;
  DecodeAhead& d = Shared();
  {
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.stop = true;
  }
  d.changed.notify_all();
  // The helper is joined before the slots are cleared, because it holds references into them.
  d.helper.join();
  const std::lock_guard<std::mutex> lock(d.mutex);
  d.running = false;
  d.slots.clear();
  d.by_name.clear();
  d.ahead = 0;
}

void PictureDecodeAhead::WaitUntilIdle() {
  if (!_running) return;
  DecodeAhead& d = Shared();
  std::unique_lock<std::mutex> lock(d.mutex);
  d.changed.wait(lock, [&] { return d.idle; });
}

bool TakeDecodedPicture(const std::string& name, DecodedPicture& picture) {
  DecodeAhead& d = Shared();
  std::unique_lock<std::mutex> lock(d.mutex);
  if (!d.running) return false;
  const auto found = d.by_name.find(name);
  if (found == d.by_name.end()) return false;
  Slot& slot = d.slots[found->second];
  if (slot.state == Slot::State::Pending) {
    slot.state = Slot::State::Taken;  // decoded by the caller; the helper passes it by
    d.changed.notify_all();
    return false;
  }
  // A Failed or Taken slot returns false below, so the caller decodes the picture itself and
  // reports any failure.
  d.changed.wait(lock, [&] { return slot.state != Slot::State::Decoding; });
  if (slot.state != Slot::State::Ready) return false;
  picture = std::move(slot.picture);
  d.ahead -= slot.bytes;
  slot.state = Slot::State::Taken;
  d.changed.notify_all();
  return true;
}
