// Scenes of production 8 drawn from its run tree as the scene manager draws them, with the
// choreography's tracks: the greetings spinner's wheels carry white letters, the word on
// display glowing green at rest and red while the wheels turn; the launch's emitters put
// particles on screen at the beats of the launch's stretch once each group has started,
// and the separation is on screen during each stage's burn.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "mv_scene_fixture.h"
#include "run_tree_scene_fixture.h"
#include "objects3d/model_cache.h"
#include "scenes.h"
#include "scenes/scene_classes.h"
#include "support/gl_context.h"
#include "support/scene_stretches.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 274;

struct Census {
  int white = 0, green = 0, red = 0;
};

// Letter pixels by colour: white (all channels bright and alike) and the two glows (one
// channel well above the other two).
Census CountLetters(const std::vector<uint8_t>& rgba) {
  Census c;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    if (std::min({r, g, b}) >= 140 && std::max({r, g, b}) - std::min({r, g, b}) <= 40) ++c.white;
    if (g >= 160 && g > r + 60 && g > b + 60) ++c.green;
    if (r >= 160 && r > g + 60 && r > b + 60) ++c.red;
  }
  return c;
}

class P8RunTreeGL : public runtreetest::RunTreeSceneGL {
 protected:
  void SetUp() override {
    EnterRunTree(8);
    if (HasFatalFailure()) return;
    music = std::make_unique<Music>();
    OpenTrackTable(*music, "", mvtest::SharedCameraTracks());
  }
  void Load(std::unique_ptr<Scene> (*create)()) { RunTreeSceneGL::Load(create(), kWidth, kHeight); }
};

TEST_F(P8RunTreeGL, GreetSpinnerLettersAreWhiteAndTheWordGlowsGreenAtRestAndRedWhileTurning) {
  Load(CreateGreetSpinner);
  // Beat 204: "Awaiting signal" at rest. Beat 206.5: halfway to "Receiving".
  const Census rest = CountLetters(DrawAt(204.0));
  const Census turning = CountLetters(DrawAt(206.5));
  for (const Census& c : {rest, turning}) EXPECT_GT(c.white, 1500) << "the letters on the wheels are white";
  EXPECT_GT(rest.green, 300);
  EXPECT_LT(rest.red, rest.green / 10);
  EXPECT_GT(turning.red, 300);
  EXPECT_LT(turning.green, turning.red / 10);
}

TEST_F(P8RunTreeGL, LaunchAndSeparationEmittersAreOnScreenWhileTheyBurn) {
  Load(CreateGh22NewLaunch);
  // The fumes start at beat 68, the ground smoke at 81, the exhaust at 82 (fixed by the
  // scene). Beats after each start, and later ones while the rocket lifts, must fall in a
  // stretch where the choreography shows the launch on the first layer, and there the
  // particles must change the picture.
  music->open_sync_track("ActiveScene1st", 0, true);
  for (const char* layer : {"ActiveScene2nd", "ActiveScene3rd", "ActiveScene4th"}) music->open_sync_track(layer, -1, true);
  const auto stretches = testsupport::FindSceneStretches(*music, 10, 0.5);
  auto shown = [&](int index, double beat) {
    for (const testsupport::SceneStretch& s : stretches)
      if (s.layer == 0 && s.scene == index && s.from <= beat && beat < s.to) return true;
    return false;
  };
  // The separation's lower stage burns from 82 to 176, its upper stage from 180 on.
  bool lower = false, upper = false;
  for (double beat = 82; beat < 176; beat += 0.5) lower = lower || shown(2, beat);
  for (double beat = 180; beat < 448; beat += 0.5) upper = upper || shown(2, beat);
  EXPECT_TRUE(lower) << "the separation is never on screen while the lower stage burns";
  EXPECT_TRUE(upper) << "the separation is never on screen while the upper stage burns";
  for (const double beat : {72.0, 82.0, 83.0, 90.0, 98.0}) {
    SCOPED_TRACE(testing::Message() << "beat " << beat);
    ASSERT_TRUE(shown(1, beat)) << "the launch is not on screen";
    const std::vector<uint8_t> with = DrawAt(beat);
    std::vector<std::pair<std::string, std::vector<SyncKey>>> saved;
    for (const char* count : {"emtrNumParticles", "fumeNumParticles", "smokNumParticles"})
      saved.emplace_back(count, Hold(count, 0));
    const std::vector<uint8_t> without = DrawAt(beat);
    for (auto& [name, old] : saved) Restore(name, std::move(old));
    ASSERT_EQ(with.size(), without.size());
    size_t changed = 0;
    for (size_t i = 0; i + 3 < with.size(); i += 4)
      changed += std::abs(int(with[i]) - int(without[i])) + std::abs(int(with[i + 1]) - int(without[i + 1])) +
                             std::abs(int(with[i + 2]) - int(without[i + 2])) > 48
                     ? 1
                     : 0;
    EXPECT_GT(changed, size_t(kWidth) * kHeight / 200) << "the particles barely show";
  }
}

}  // namespace
