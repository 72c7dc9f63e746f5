// CubeFormers of production 6 in its run tree: a rehearsal frame of the spiral leaves the
// formation's picture as the show draws it, although a shown frame of the spiral does not
// (the formation after the spiral keeps the spiral's light); switching between sub-scenes
// does not report the greetings' cube count again.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run_tree_scene_fixture.h"
#include "scenes.h"
#include "scenes/scene_classes.h"
#include "util/music/track_table.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/rehearsal.h"

namespace {

constexpr int kWidth = 320, kHeight = 180;
constexpr double kFormationBeat = 10.0;  // sub-scene 0, shadows on
constexpr double kSpiralBeat = 60.0;     // sub-scene 1, shadows off
constexpr double kGreetingsBeat = 100.0; // sub-scene 2, greetings 1 to 5, two layers

class CubeFormersGL : public runtreetest::RunTreeSceneGL {
 protected:
  void SetUp() override {
    EnterRunTree(6);
    if (HasFatalFailure()) return;
    music = std::make_unique<Music>();
    OpenTrackTable(*music, "", CommonTracks());
    Load(CreateCubeFormers(), kWidth, kHeight);
  }
};

TEST_F(CubeFormersGL, ARehearsedSpiralLeavesTheFormationAsItWas) {
  const std::vector<uint8_t> before = DrawAt(kFormationBeat);
  {
    const RehearsalFrames rehearsal;
    DrawAt(kSpiralBeat);
    DrawAt(kSpiralBeat);
  }
  // Compared whole: a failure would otherwise print every byte of both pictures.
  EXPECT_TRUE(DrawAt(kFormationBeat) == before) << "the rehearsal changed the formation's picture";

  DrawAt(kSpiralBeat);
  EXPECT_FALSE(DrawAt(kFormationBeat) == before) << "the shown spiral should hand its light on";
}

TEST_F(CubeFormersGL, TheGreetingsCubeCountIsLoggedOnceForALayout) {
  // Coming back to the greetings from another sub-scene lays out what they had: the
  // count is not news.
  const bool verbose = LogVerboseEnabled();
  SetLogVerboseEnabled(true);
  testing::internal::CaptureStdout();
  DrawAt(kGreetingsBeat);
  DrawAt(kFormationBeat);
  DrawAt(kGreetingsBeat + 0.5);
  DrawAt(kSpiralBeat);
  DrawAt(kGreetingsBeat);
  const std::string log = testing::internal::GetCapturedStdout();
  SetLogVerboseEnabled(verbose);
  const std::string line = "Num greetz cubes: 5850\n";
  const size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("Num greetz cubes", at + 1), std::string::npos) << log;
}

}  // namespace
