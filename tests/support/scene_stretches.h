// The stretches of a production's show in which an ActiveScene layer selects a scene (or
// a scene's own track selects a sub-scene), read from its sync tracks on a grid of one bar.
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

// Stretches of the tracks `layers` (each one layer), sampled once a bar, with a track's
// value turned into a scene by `index`; indices outside 0..scene_count - 1 count as none,
// and the show ends at the song's length.
template <typename Index>
std::vector<SceneStretch> FindStretches(Music& music, const std::vector<const char*>& layers, int scene_count,
                                        double bar, Index index) {
  const double length = music.get_length_beats();
  std::vector<SceneStretch> stretches;
  std::vector<int> open(layers.size(), -1);
  std::vector<double> since(layers.size(), 0.0);
  for (double beat = 0; beat <= length + bar; beat += bar) {
    music.set_seconds(beat * 60.0 / music.tempo);
    for (size_t l = 0; l < layers.size(); ++l) {
      int v = index(music.get_sync_value(layers[l]));
      if (v < 0 || v >= scene_count || beat >= length) v = -1;
      if (v != open[l]) {
        if (open[l] >= 0) stretches.push_back({static_cast<int>(l), open[l], since[l], beat});
        open[l] = v;
        since[l] = beat;
      }
    }
  }
  return stretches;
}

// The music must have the four ActiveScene tracks open. Scenes at or above scene_count
// count as none.
inline std::vector<SceneStretch> FindSceneStretches(Music& music, int scene_count, double bar) {
  return FindStretches(music, {"ActiveScene1st", "ActiveScene2nd", "ActiveScene3rd", "ActiveScene4th"},
                       scene_count, bar, [](float v) { return SaturatingCast<int>(v); });
}

// Sub-scenes of a scene chosen by one track rounded to the nearest index (the track must
// be open); reported as layer 0.
inline std::vector<SceneStretch> FindSubSceneStretches(Music& music, const char* track, int count, double bar) {
  return FindStretches(music, {track}, count, bar, [](float v) { return SaturatingCast<int>(v + 0.5f); });
}

// Title, tempo, length and scene stretches of a production, read from the loose files of
// its run tree (build/run/<production>). With a sub-scene track, the stretches are those
// of the sub-scenes that track chooses (it is opened with default 0).
struct ShowTracks {
  std::string title;
  double tempo = 0;    // beats a minute
  double seconds = 0;  // length of the song
  std::vector<SceneStretch> stretches;
};
ShowTracks ReadShowTracks(const std::filesystem::path& run_tree, int production, int scene_count, double bar,
                          const char* sub_scene_track = nullptr);

}  // namespace testsupport
