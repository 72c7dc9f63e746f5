// CubeFormers of production 6 in its run tree: a rehearsal frame of the spiral leaves the
// formation's picture as the show draws it, although a shown frame of the spiral does not
// (the formation after the spiral keeps the spiral's light).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "run_tree_scene_fixture.h"
#include "scenes.h"
#include "scenes/scene_classes.h"
#include "util/music/track_table.h"
#include "util/music/music.h"
#include "util/rehearsal.h"

namespace {

constexpr int kWidth = 320, kHeight = 180;
constexpr double kFormationBeat = 10.0;  // sub-scene 0, shadows on
constexpr double kSpiralBeat = 60.0;     // sub-scene 1, shadows off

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

}  // namespace
