// The camera and the light driven by the shared sync tracks of a silent music object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "support/test_support.h"
#include "system/system_config.h"
#include "util/camera/camera.h"
#include "util/data/datafile.h"
#include "util/frame_input.h"
#include "util/light/light.h"
#include "util/music/music.h"

namespace {

// Compares component by component, each within the given absolute tolerance.
void ExpectVecNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The shared tracks as constants, so each test chooses what the tracks say.
class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    CreateSystemConfig(8, DataFileModeLoose);
    // musicFile is cleared before Music is built, so the object made next is the silent one.
    Config().musicFile.clear();  // the silent clock
    music = std::make_unique<Music>();
  }
  void TearDown() override {
    // The music object is released before the data file service is reset.
    music.reset();
    ResetDataFileService();
  }
  void OpenTracks(const std::map<std::string, float>& values) {
    // Each named track is opened with a constant value.
    for (const auto& [name, value] : values) music->open_sync_track(name, value, false);
  }
  void OpenCameraTracks(std::map<std::string, float> overrides = {}) {
    std::map<std::string, float> tracks = {
        {"cameraEyeX", 15},       {"cameraEyeY", 15},        {"cameraEyeZ", 15},
        {"cameraDstX", 0},        {"cameraDstY", 0},         {"cameraDstZ", 0},
        {"cameraUpX", 0},         {"cameraUpY", 1},          {"cameraUpZ", 0},
        {"cameraFoV", 45},        {"cameraShake", 0},        {"cameraRoll", 0},
        {"cameraFocusEnable", 0}, {"cameraFocusDebug", 0},   {"cameraFocusPoint", 0.2f},
        {"cameraFocusRange", 0.1f}, {"cameraFocusFalloff", 2}, {"cameraFocusSamples", 35},
        {"cameraFocusScale", 1}};
    // Overrides replace the table's value for a name; names not in the table are added as extra
    // tracks.
    for (const auto& [name, value] : overrides) tracks[name] = value;
    OpenTracks(tracks);
  }

  testsupport::TempDir dir{true};
  std::unique_ptr<Music> music;
};

}  // namespace

TEST_F(SyncFixture, CameraFollowsTheTracks) {
  OpenCameraTracks({{"cameraEyeX", 3},
                    {"cameraEyeY", 4},
                    {"cameraEyeZ", 5},
                    {"cameraDstY", 1},
                    {"cameraRoll", 90},
                    {"cameraFoV", 60},
                    {"cameraFocusEnable", 0.5f},  // exactly 0.5 leaves depth of field off
                    {"cameraFocusSamples", 7.9f},
                    {"cameraFocusPoint", 0.7f},
                    {"cameraFocusRange", 0.3f},
                    {"cameraFocusFalloff", 4},
                    {"cameraFocusDebug", 1},
                    {"cameraFocusScale", 2}});
  Camera camera;
  // With no keyboard or input, the pose, field of view and focus all come from the tracks.
  camera.Update(nullptr, nullptr, 10.0f, music.get());

  ExpectVecNear(camera.eye, {3, 4, 5});
  ExpectVecNear(camera.target, {0, 1, 0});
  // A quarter roll turns the track's up to the camera's side: n x up.
  const glm::vec3 n = glm::normalize(camera.target - camera.eye);
  // A roll of 90 turns the track's up (0, 1, 0) into n x up, which points to the camera's side.
  ExpectVecNear(camera.up, glm::cross(n, glm::vec3(0, 1, 0)));
  EXPECT_EQ(camera.view, glm::lookAtRH(camera.eye, camera.target, camera.up));
  EXPECT_EQ(camera.yfov, 60.0f);
  EXPECT_FALSE(camera.focusEnable);
  // 7.9 samples are truncated to 7.
  EXPECT_EQ(camera.focusSamples, 7);
  EXPECT_EQ(camera.focusPoint, 0.7f);
  EXPECT_EQ(camera.focusRange, 0.3f);
  EXPECT_EQ(camera.focusFalloff, 4.0f);
  EXPECT_EQ(camera.focusDebug, 1.0f);
  EXPECT_EQ(camera.focusScale, 2.0f);
  EXPECT_EQ(camera.shake, glm::vec3(0.0f));
}

TEST_F(SyncFixture, ShakeIsSeededByTheMusicPosition) {
  // Depth of field is on only above 0.5; 0.51 switches it on, while the earlier test's 0.5 leaves
  // it off.
  OpenCameraTracks({{"cameraShake", 0.5f}, {"cameraFocusEnable", 0.51f}});
  Camera a, b;
  music->clock_ms = 1234;
  a.Update(nullptr, nullptr, 1.0f, music.get());
  // Shake seeded with the clock of 1234 ms gives the same vector as Update, so the shake depends
  // only on amount and position.
  b.Shake(0.5f, 1234);
  EXPECT_EQ(a.shake, b.shake);
  EXPECT_GT(glm::length(a.shake), 0.0f);
  EXPECT_TRUE(a.focusEnable);
  music->clock_ms = 1235;
  a.Update(nullptr, nullptr, 1.0f, music.get());
  // One millisecond later the seed changes, and so does the vector.
  EXPECT_NE(a.shake, b.shake);
}

TEST_F(SyncFixture, FreeFlightWithoutInputKeepsThePoseButReadsShakeAndFocus) {
  OpenCameraTracks({{"cameraShake", 0.25f}, {"cameraFocusSamples", 12}});
  KeyboardState keys;
  FrameInfo input;
  // A pressed F11 toggles free flight and is consumed, as the check below shows.
  keys.pressed[vk::F11] = 1;  // switches free flight on
  Camera camera;
  camera.LookAt({1, 2, 3}, {0, 0, 0}, {0, 1, 0});
  camera.yfov = 30.0f;
  // In free flight with no keys held, the pose from LookAt and the field of view stay as set, but
  // shake and focus are still read from the tracks.
  camera.Update(&keys, &input, 10.0f, music.get());

  EXPECT_EQ(keys.pressed[vk::F11], 0);
  EXPECT_EQ(Config().freeCamera, 1);
  ExpectVecNear(camera.eye, {1, 2, 3}, 0.0f);
  ExpectVecNear(camera.target, {0, 0, 0}, 0.0f);
  ExpectVecNear(camera.up, {0, 1, 0}, 0.0f);
  EXPECT_EQ(camera.yfov, 30.0f);
  EXPECT_GT(glm::length(camera.shake), 0.0f);
  EXPECT_EQ(camera.focusSamples, 12);

  // With W held for one averaged frame the camera flies forward a quarter of the speed
  // per second; the wheel narrows the view and is consumed.
  input.averaged_frame_time = 0.5;
  keys.held[vk::W] = 1;
  input.wheel = 2;
  camera.Update(&keys, &input, 10.0f, music.get());
  const glm::vec3 forward = glm::normalize(glm::vec3(-1, -2, -3));
  // 10 speed * 0.25 * 0.5 s = 1.25 units along the normalised view direction; the field of view
  // drops by 0.11 * 0.5 * 2 = 0.11, to 29.89.
  ExpectVecNear(camera.eye, glm::vec3(1, 2, 3) + forward * 1.25f);
  EXPECT_FLOAT_EQ(camera.yfov, 30.0f - 0.11f * 0.5f * 2.0f);
  EXPECT_EQ(input.wheel, 0);

  // F11 again hands the camera back to the tracks.
  keys = KeyboardState{};
  keys.pressed[vk::F11] = 1;
  camera.Update(&keys, &input, 10.0f, music.get());
  EXPECT_EQ(Config().freeCamera, 0);
  // Control is back with the tracks, so the eye jumps to the default eye track (15, 15, 15).
  ExpectVecNear(camera.eye, {15, 15, 15});
}

TEST_F(SyncFixture, LightFollowsTheTracksWithHslColour) {
  OpenTracks({{"lightX", 1},
              {"lightY", 2},
              {"lightZ", 3},
              {"lightH", 1.0f / 3.0f},  // green
              {"lightS", 1},
              {"lightL", 0.5f},
              {"lightIntensity", 7},
              {"lightRange", 40}});
  Light light;
  light.UpdateFromSync(10.0f, music.get());
  // With 10 passed in, shadowFar is 20; with 100 below, it is 200.
  EXPECT_FLOAT_EQ(light.shadowNear, 0.01f);
  EXPECT_FLOAT_EQ(light.shadowFar, 20.0f);
  ExpectVecNear(light.position, {1, 2, 3});
  // Hue 1/3 with full saturation and lightness 0.5 gives pure green.
  ExpectVecNear(light.colour, {0, 1, 0});
  EXPECT_EQ(light.intensity, 7.0f);
  EXPECT_EQ(light.range, 40.0f);
  // The shadow matrices follow the new position and planes at once.
  ExpectVecNear(glm::vec3(light.shadowMatrices[0] * glm::vec4(1, 2, 3, 1)),
                glm::vec3(light.projection * glm::vec4(0, 0, 0, 1)));

  // The tracks' defaults (hue 1, full saturation and lightness) give white.
  music = std::make_unique<Music>();
  OpenTracks({{"lightX", 5}, {"lightY", 15}, {"lightZ", 15}, {"lightH", 1}, {"lightS", 1},
              {"lightL", 1}, {"lightIntensity", 1}, {"lightRange", -1}});
  light.UpdateFromSync(100.0f, music.get());
  ExpectVecNear(light.colour, {1, 1, 1});
  EXPECT_FLOAT_EQ(light.shadowFar, 200.0f);
}

TEST_F(SyncFixture, MissingTrackRaisesTheRegistryError) {
  Camera camera;
  // No tracks were opened, so reading the camera's tracks throws.
  EXPECT_THROW(camera.Update(nullptr, nullptr, 1.0f, music.get()), std::runtime_error);
}
