// The stretches of a production's show in which an ActiveScene layer selects a scene,
// read from its sync tracks on a grid of one bar.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/music/music.h"
#include "util/saturate.h"

namespace testsupport {

struct SceneStretch {
  int layer;
  int scene;
  double from, to;  // beats
};

// The music must have the four ActiveScene tracks open. Scenes at or above scene_count
// count as none; the show ends at the song's length.
inline std::vector<SceneStretch> FindSceneStretches(Music& music, int scene_count, double bar) {
  static const char* const kLayers[] = {"ActiveScene1st", "ActiveScene2nd", "ActiveScene3rd", "ActiveScene4th"};
  const double length = music.get_length_beats();
  std::vector<SceneStretch> stretches;
  int open[4] = {-1, -1, -1, -1};
  double since[4] = {};
  for (double beat = 0; beat <= length + bar; beat += bar) {
    music.set_seconds(beat * 60.0 / music.tempo);
    for (int l = 0; l < 4; ++l) {
      int v = SaturatingCast<int>(music.get_sync_value(kLayers[l]));
      if (v < 0 || v >= scene_count || beat >= length) v = -1;
      if (v != open[l]) {
        if (open[l] >= 0) stretches.push_back({l, open[l], since[l], beat});
        open[l] = v;
        since[l] = beat;
      }
    }
  }
  return stretches;
}

// Title, tempo, length and scene stretches of a production, read from the loose files of
// its run tree (build/run/<production>).
struct ShowTracks {
  std::string title;
  double tempo = 0;    // beats a minute
  double seconds = 0;  // length of the song
  std::vector<SceneStretch> stretches;
};
ShowTracks ReadShowTracks(const std::filesystem::path& run_tree, int production, int scene_count, double bar);

}  // namespace testsupport
