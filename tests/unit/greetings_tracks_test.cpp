// The greetings layout's parameters as the cube formers and the glowing blobs read them
// from their own tracks: every track lands in its own parameter, with the doubled
// spacing and the bursts ten times their tracks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music_fixtures.h"
#include "scenes/cube_formation/greetings_tracks.h"
#include "scenes/cubeformers/cubeformers.h"
#include "scenes/glowblobs/glowblobs.h"

namespace {

using musictest::MusicTest;

TEST_F(MusicTest, EachSceneReadsEveryGreetingsTrackIntoItsOwnParameter) {
  struct Case {
    const char* scene;
    CubeFormation::GreetingsTrackNames names;
    // The tracks in the order of the expectations below, as the choreography names them.
    std::vector<std::string> tracks;
  };
  const Case cases[] = {
      {"CubeFormers", kCubeFormersGreetingsTracks,
       {"Dist", "zDist", "greetNum", "protrusion", "greetSpacing", "explodeCX", "explodeCY", "explodeCasing",
        "explodeMain", "glowCubes"}},
      {"GlowBlobs", kGlowBlobsGreetingsTracks,
       {"grtzDist", "grtzzDist", "grtzGreetNum", "grtzProtrusion", "grtzGreetSpacing", "grtzExplodeCX",
        "grtzExplodeCY", "grtzExplodeCasing", "grtzExplodeMain", "grtzGlowCubes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    auto music = MakeMusic();
    // Distinct values, so that a track read into another parameter shows.
    for (size_t i = 0; i < c.tracks.size(); ++i) music->open_sync_track(c.tracks[i], 1.5f + float(i), false);
    const CubeFormation::GreetingsParams p = CubeFormation::ReadGreetingsParams(*music, c.names);
    EXPECT_EQ(p.spacing, 2.0f * 1.5f);
    EXPECT_EQ(p.z_offset, 2.5f);
    EXPECT_EQ(p.greet_num, 3.5f);
    EXPECT_EQ(p.protrusion, 4.5f);
    EXPECT_EQ(p.greet_spacing, 5.5f);
    EXPECT_EQ(p.explode_centre.x, 6.5f);
    EXPECT_EQ(p.explode_centre.y, 7.5f);
    EXPECT_EQ(p.explode_casing, 10.0f * 8.5f);
    EXPECT_EQ(p.explode_main, 10.0f * 9.5f);
    EXPECT_EQ(p.glow, 10.5f);
  }
}

}  // namespace
