/*
 * Opens each table entry as a live sync track named prefix plus entry name.
 */
#include "util/music/track_table.h"

#include "util/music/music.h"

void OpenTrackTable(Music& music, const std::string& prefix, const std::vector<TrackDefault>& table) {
  for (const TrackDefault& t : table) music.open_sync_track(prefix + t.name, t.value, true);
}
