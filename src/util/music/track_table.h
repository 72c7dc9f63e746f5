// Tables of sync tracks that a scene opens in Init: a name (or a suffix after the
// scene's prefix) and the default the scene gives it.
#pragma once

#include <string>
#include <vector>

class Music;

struct TrackDefault {
  const char* name;
  float value;
};

// Opens prefix + name for every entry, live, in table order.
void OpenTrackTable(Music& music, const std::string& prefix, const std::vector<TrackDefault>& table);
