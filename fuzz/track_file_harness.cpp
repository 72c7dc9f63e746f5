// A track file from the pack, opened by the music object the way a scene opens a sync
// track, then read at a few rows.
#include <memory>

#include "harness.h"
#include "harness_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace oxfuzz {

int FuzzTrackFile(const uint8_t* data, size_t size) {
  HarnessScope scope;
  CreateSystemConfig(8, 0);
  Config().musicFile.clear();
  Config().syncClient = 0;
  Config().dumpVideo = 0;
  ServeFromPack("data/sync_tracker/_fuzz.track", data, size);
  ExpectRefusalOrSuccess([&] {
    Music music;
    music.open_sync_track("fuzz", 0.5f);
    for (const double seconds : {0.0, 0.5, 3.0, 1e6}) {
      music.set_seconds(seconds);
      (void)music.get_sync_value("fuzz");
      (void)music.get_sync_int("fuzz");
    }
  });
  return 0;
}

}  // namespace oxfuzz
