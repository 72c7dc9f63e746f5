// The 3D scenes of productions 0 and 10 in their own run trees, wired and drawn as the
// scene manager does: the ribbons play the note track and survive a missing one, the
// star systems of production 0 are three objects, and the vector-path trains re-plan
// once per sixteenth of a beat, each scene on its own count.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "objects3d/model_cache.h"
#include "scenes.h"
#include "scenes/convolve23/convolve23.h"
#include "scenes/gh22planetribbons/gh22planetribbons.h"
#include "scenes/gh22starsystem/gh22starsystem.h"
#include "scenes/scene_classes.h"
#include "run_tree_scene_fixture.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/gl_state.h"
#include "util/light/light.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 137;

// Runs in build/run/<production> (loose files, the production's compiled tracks) and
// holds several scenes at once.
class SpaceScenesGL : public runtreetest::RunTreeSceneGL {
 protected:
  void Enter(int production) {
    EnterRunTree(production);
    music = std::make_unique<Music>();
    for (const char* name : {"cameraEyeX", "cameraEyeY", "cameraEyeZ", "cameraDstX", "cameraDstY", "cameraDstZ",
                             "cameraUpX", "cameraUpY", "cameraUpZ", "cameraFoV", "cameraShake", "cameraRoll",
                             "cameraFocusEnable", "cameraFocusDebug", "cameraFocusPoint", "cameraFocusRange",
                             "cameraFocusFalloff", "cameraFocusSamples", "cameraFocusScale", "lightX", "lightY",
                             "lightZ", "lightH", "lightS", "lightL", "lightIntensity", "lightRange", "lightAmbient",
                             "lightExposure", "lightIBL", "lightF0", "lightDrawSize", "lightShadows",
                             "sceneGlowSamples", "sceneGlowScale", "sceneGlowIntensity", "sceneSkyBoxRot",
                             "sceneSkyBoxHeight"}) {
      music->open_sync_track(name, 0.0f, true);
    }
  }
  void TearDown() override {
    scenes.clear();
    RunTreeSceneGL::TearDown();
  }
  Scene& Add(std::unique_ptr<Scene> added) {
    added->_music = music.get();
    added->_model_cache = cache.get();
    added->_keyboard = &keys;
    added->_frame_info = &info;
    added->_aspect = 21.0f / 9.0f;
    ResetGLState();
    added->Init();
    added->Reshape(kWidth, kHeight);
    scenes.push_back(std::move(added));
    return *scenes.back();
  }
  void DrawAt(Scene& drawn, double beat) {
    music->set_seconds(beat * 60.0 / music->tempo);
    ResetGLState();
    drawn.Reshape(kWidth, kHeight);
    drawn.Draw();
    glFinish();
  }

  std::vector<std::unique_ptr<Scene>> scenes;
};

TEST_F(SpaceScenesGL, RibbonsPlayTheNoteTrackAndAMissingTrackDrawsNoneSayingSoOnce) {
  Enter(0);
  auto& ribbons = static_cast<Gh22PlanetRibbons&>(Add(CreateGh22PlanetRibbons()));
  ASSERT_EQ(ribbons.ribbon_count(), 7);
  for (double beat = 140.0; beat <= 150.0; beat += 0.5) DrawAt(ribbons, beat);
  float loudest = 0.0f;
  for (const auto& ring : ribbons.history().rings)
    for (float v : ring) loudest = std::max(loudest, v);
  EXPECT_GT(loudest, 0.1f) << "the melody of beats 140 to 150 lifts the ribbons";

  // The same song with its note track renamed: the planet alone, one line in the log.
  for (auto& track : music->note_data->tracks)
    if (track.name == "MIDI 2077") track.name = "MIDI 2078";
  testing::internal::CaptureStdout();
  auto& bare = static_cast<Gh22PlanetRibbons&>(Add(CreateGh22PlanetRibbons()));
  for (double beat = 140.0; beat <= 142.0; beat += 0.5) DrawAt(bare, beat);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bare.ribbon_count(), 0);
  size_t said = 0;
  for (size_t at = log.find("without ribbons"); at != std::string::npos; at = log.find("without ribbons", at + 1)) ++said;
  EXPECT_EQ(said, 1u) << log;
}

TEST_F(SpaceScenesGL, RibbonsWithANoteMissingFromTheTrackDrawNone) {
  Enter(0);
  for (auto& track : music->note_data->tracks) {
    if (track.name != "MIDI 2077") continue;
    for (auto& key : track.keys)
      if (key.key == 91) key.key = 90;  // ribbon 6's only note
  }
  testing::internal::CaptureStdout();
  auto& ribbons = static_cast<Gh22PlanetRibbons&>(Add(CreateGh22PlanetRibbons()));
  DrawAt(ribbons, 100.0);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ribbons.ribbon_count(), 0);
  EXPECT_NE(log.find("note 91"), std::string::npos) << log;
}

TEST_F(SpaceScenesGL, ProductionZerosStarSystemsAreThreeObjectsSharingOneProbe) {
  Enter(0);
  auto& first = static_cast<Gh22StarSystem&>(Add(CreateGh22StarSystem()));
  auto& second = static_cast<Gh22StarSystem&>(Add(CreateGh22StarSystem()));
  auto& third = static_cast<Gh22StarSystem&>(Add(CreateGh22StarSystem()));
  EXPECT_EQ(cache->size(), 1u) << "one probe model for all three";
  EXPECT_GT(first.star_count(), 300u);
  EXPECT_EQ(first.star_count(), second.star_count());
  EXPECT_NE(&first.probe_node(), &second.probe_node());

  DrawAt(second, 40.0);
  EXPECT_EQ(second.star_alphas().size(), second.star_count());
  EXPECT_TRUE(first.star_alphas().empty()) << "drawing scene 2 leaves scene 1 untouched";
  EXPECT_TRUE(third.star_alphas().empty());
  // The probe stands where the tracks put it, in the drawn scene only.
  EXPECT_NE(second.probe_node().matrices[0], first.probe_node().matrices[0]);
}

TEST_F(SpaceScenesGL, ProbeAndGreetingsSpinnerMakeTheShadowMapOnlyWhenTheirTrackDrawsShadows) {
  // Init turns shadows on but leaves the 4096 map unmade; a frame with "lightShadows" off
  // does not make it either (production 8 keeps it off); the first frame that draws
  // shadows makes it at the light's size and samples it. The rehearsal keys these scenes
  // by that track.
  Enter(8);
  struct Case {
    const char* name;
    std::unique_ptr<Scene> (*create)();
  };
  for (const Case& c : {Case{"Gh22Probe5Solo", CreateGh22Probe5Solo}, Case{"GreetSpinner", CreateGreetSpinner}}) {
    Light::ReleaseShadowTextures();
    Scene& spinner = Add(c.create());
    EXPECT_EQ(spinner.SwitchTracks(), std::vector<std::string>{"lightShadows"}) << c.name;
    EXPECT_EQ(Light::ShadowCubeMap(), 0u) << c.name << ": made at Init";

    const auto shadows = [&](float value) {
      for (SyncTrackEntry& entry : music->sync_tracks) {
        if (entry.name == "lightShadows" && entry.track) {
          entry.track->keys = {SyncKey{0, value, SyncHold}};
          return;
        }
      }
      ADD_FAILURE() << "no lightShadows track";
    };
    shadows(0.0f);
    DrawAt(spinner, 8.0);
    EXPECT_EQ(Light::ShadowCubeMap(), 0u) << c.name << ": made with shadows off";

    shadows(1.0f);
    DrawAt(spinner, 8.0);
    ASSERT_NE(Light::ShadowCubeMap(), 0u) << c.name;
    EXPECT_NE(Light::ShadowFramebuffer(), 0u) << c.name;
    EXPECT_EQ(Light::ShadowTextureSize(), 4096) << c.name;
    GLint width = 0;
    glBindTexture(GL_TEXTURE_CUBE_MAP, Light::ShadowCubeMap());
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    EXPECT_EQ(width, 4096) << c.name;
  }
  Light::ReleaseShadowTextures();
}

TEST_F(SpaceScenesGL, TrainsReplanOncePerSixteenthEachSceneOnItsOwnCount) {
  Enter(10);
  auto& a = static_cast<Convolve23&>(Add(CreateConvolve23()));
  ASSERT_GE(a.train_count(), 3u);
  EXPECT_GT(a.star_count(), 60u);
  DrawAt(a, 100.03);
  ASSERT_FALSE(a.box_node().matrices.empty());
  EXPECT_EQ(a.stepper().last_step(), 1600);

  // Within the same sixteenth nothing is planned again: what the trains left stays.
  const glm::mat4 marker = glm::mat4(2.0f);
  a.box_node().matrices[0] = marker;
  DrawAt(a, 100.05);
  EXPECT_EQ(a.box_node().matrices[0], marker);
  // The next sixteenth plans again.
  DrawAt(a, 100.09);
  EXPECT_EQ(a.stepper().last_step(), 1601);
  EXPECT_NE(a.box_node().matrices[0], marker);

  // A second scene of the class starts with its own count and plans on its first frame,
  // in the sixteenth the first one already planned.
  auto& b = static_cast<Convolve23&>(Add(CreateConvolve23()));
  EXPECT_EQ(b.stepper().last_step(), -1);
  DrawAt(b, 100.09);
  EXPECT_EQ(b.stepper().last_step(), 1601);
  EXPECT_FALSE(b.box_node().matrices.empty());
}

}  // namespace
