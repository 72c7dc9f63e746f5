// The pack's pictures decoded ahead of the loading, on a helper thread.
//
// The loading decodes each picture where a scene asks for it, on the main thread, between
// its GL work (production 8: about 100 ms of its start-up). The pack holds its files in
// the order the loading first read them when the pack was made, so a helper that decodes
// the pack's pictures in that order is ahead of the loading: load_image and the cube
// map's faces take a picture the helper has (or wait for the one it is at) and decode
// only the rest themselves. The helper stays at most kDecodeAheadBytes of decoded pixels
// ahead; what nobody took is dropped when it stops. A picture the helper cannot decode is
// left to the loading, which reports it as it always did.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "util/data/datafile.h"
#include "util/texture/image_loader.h"

inline constexpr size_t kDecodeAheadBytes = size_t{64} << 20;

class PictureDecodeAhead {
 public:
  PictureDecodeAhead() = default;
  ~PictureDecodeAhead() { Stop(); }
  PictureDecodeAhead(const PictureDecodeAhead&) = delete;
  PictureDecodeAhead& operator=(const PictureDecodeAhead&) = delete;

  // Starts the helper on the pictures among `entries` (the pack's, which must stay as they
  // are until Stop), each refused beyond `largest_side` as the loading would. One decode-ahead
  // runs at a time: a second Start while one runs does nothing.
  void Start(const std::vector<DataFileEntry>& entries, int largest_side);
  // Waits until the helper has decoded every picture it may for now: all of them, or as
  // many as the loading may hold before it takes some.
  void WaitUntilIdle();
  // Waits for the helper and drops what was not taken. Idempotent.
  void Stop();

 private:
  bool _running = false;
};

// The running decode-ahead's picture of `name`, moved out; waits while the helper decodes
// it. False when there is none to take (no decode-ahead, not a picture of the pack, taken
// before, not reached yet, or not decodable): the caller decodes it itself.
bool TakeDecodedPicture(const std::string& name, DecodedPicture& picture);
