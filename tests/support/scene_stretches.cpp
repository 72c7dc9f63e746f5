/*
 * Reads a production's title, tempo, length and scene stretches from the loose files of its run
 * tree, working in a temporary folder that links to the tree's data folder.
 */
#include "support/scene_stretches.h"

#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"

namespace testsupport {

ShowTracks ReadShowTracks(const std::filesystem::path& run_tree, int production, int scene_count, double bar,
                          const char* sub_scene_track) {
  ShowTracks show;
  TempDir dir(true);
  ResetDataFileService();
  SetDataFileMode(DataFileModeLoose);
  // A relative link named data inside the temporary working folder, so loose-file reads under data
  // reach the run tree.
  std::filesystem::create_directory_symlink(run_tree / "data", "data");
  CreateSystemConfig(production, DataFileModeLoose);
  show.title = Config().title;
  Music music;
  // The first layer defaults to scene 0 and the other three to -1, which counts as none.
  music.open_sync_track("ActiveScene1st", 0, true);
  for (const char* layer : {"ActiveScene2nd", "ActiveScene3rd", "ActiveScene4th"}) music.open_sync_track(layer, -1, true);
  show.tempo = music.tempo;
  // Beats divided by beats a minute, times 60: 240 beats at 120 give 120 s.
  show.seconds = music.get_length_beats() * 60.0 / music.tempo;
  if (sub_scene_track) {
    music.open_sync_track(sub_scene_track, 0, true);
    show.stretches = FindSubSceneStretches(music, sub_scene_track, scene_count, bar);
  } else {
    show.stretches = FindSceneStretches(music, scene_count, bar);
  }
  ResetDataFileService();
  return show;
}

}  // namespace testsupport
