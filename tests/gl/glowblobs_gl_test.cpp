// The glowing blobs scene of production 9 in its run tree, drawn with the production's
// choreography: volleys in flight where the song has them and none before, and the
// spheres back in the reflection after a frame drawn without it.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "objects3d/model_cache.h"
#include "scenes.h"
#include "scenes/glowblobs/glowblobs.h"
#include "scenes/scene_classes.h"
#include "scenes/track_table.h"
#include "run_tree_scene_fixture.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 480, kHeight = 270;

struct Difference {
  int changed = 0;  // pixels that differ noticeably
  int reddish = 0;  // ... and are red-dominant in the first picture
  int bluish = 0;   // ... blue-dominant
};

Difference Compare(const std::vector<uint8_t>& with, const std::vector<uint8_t>& without) {
  Difference d;
  for (size_t i = 0; i + 3 < with.size(); i += 4) {
    int delta = 0;
    for (int c = 0; c < 3; ++c) delta += std::abs(int(with[i + c]) - int(without[i + c]));
    if (delta < 40) continue;
    ++d.changed;
    const int r = with[i], g = with[i + 1], b = with[i + 2];
    if (r > g + 30 && r > b + 20) ++d.reddish;
    if (b > r + 30) ++d.bluish;
  }
  return d;
}

class GlowBlobsGL : public runtreetest::RunTreeSceneGL {
 protected:
  void SetUp() override {
    EnterRunTree(9);
    if (HasFatalFailure()) return;
    music = std::make_unique<Music>();
    OpenTrackTable(*music, "", CommonTracks());
    Load(CreateGlowBlobs(), kWidth, kHeight);
    blobs = dynamic_cast<GlowBlobs*>(scene.get());
    ASSERT_NE(blobs, nullptr);
    // The flames change with every frame drawn; without them two pictures of one beat
    // differ only by what the test changes.
    Hold("gblbRedEngines", 0.0f);
    Hold("gblbBlueEngine", 0.0f);
  }
  // The picture at the beat with the volleys as choreographed, against the same with no
  // shot in flight (a cut-off of 0).
  Difference ShotsAt(double beat) {
    Hold("gblbProjCutoff", 32.0f);
    const std::vector<uint8_t> with = DrawAt(beat);
    Hold("gblbProjCutoff", 0.0f);
    return Compare(with, DrawAt(beat));
  }

  GlowBlobs* blobs = nullptr;
};

TEST_F(GlowBlobsGL, RedVolleysFromBeat96AndTheBlueAnswerAreInThePicture) {
  const Difference before = ShotsAt(95.5);
  EXPECT_EQ(before.changed, 0) << "no shot before beat 96";
  const Difference red = ShotsAt(112.0);
  EXPECT_GT(red.changed, 60);
  EXPECT_GT(red.reddish, red.changed / 2) << "the red ships' shots";
  const Difference blue = ShotsAt(300.0);
  EXPECT_GT(blue.changed, 30);
  EXPECT_GT(blue.bluish, blue.changed / 2) << "the blue ship's shots";
}

TEST_F(GlowBlobsGL, SpheresReturnToTheReflectionAfterAPlainFrame) {
  // Beat 240 is drawn without the reflection, which hides the spheres; beat 60 has it.
  const std::vector<uint8_t> fresh = DrawAt(60.0);
  DrawAt(240.0);
  const std::shared_ptr<SceneNode>& spheres = blobs->Graph().GetNode("SphereNode");
  EXPECT_FALSE(spheres->visible);
  const std::vector<uint8_t> again = DrawAt(60.0);
  EXPECT_TRUE(spheres->visible);
  EXPECT_TRUE(spheres->enabled);
  EXPECT_EQ(Compare(again, fresh).changed, 0) << "the same picture as before the plain frame";
}

}  // namespace
