// The glowing blobs scene's maths: the volley schedule, shots in flight, the ships'
// poses, lights and engines, the spheres' blend and glow, and the passes of a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scenes/glowblobs/glowblobs.h"
#include "scenes/glowblobs/projectiles.h"
#include "scenes/glowblobs/ships.h"
#include "support/test_support.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectVecNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

glm::vec3 Origin(const glm::mat4& m) { return glm::vec3(m[3]); }

// The angle of the rotation part of a rigid matrix.
float TurnAngle(const glm::mat4& m) {
  const float c = (m[0][0] + m[1][1] + m[2][2] - 1.0f) * 0.5f;
  return std::acos(std::max(-1.0f, std::min(1.0f, c)));
}

TEST(ProjectileSchedule, RedVolleysFromBeat96AndTheBlueAnswerFrom292) {
  const std::vector<ProjectileShot> shots = ProjectileSchedule();
  ASSERT_EQ(shots.size(), 247u);
  EXPECT_DOUBLE_EQ(shots.front().beat, 96.0);
  EXPECT_EQ(shots.front().ship, 0);
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_LE(shots[i - 1].beat, shots[i].beat) << i;
  for (const ProjectileShot& s : shots) {
    EXPECT_FALSE(s.launched);
    EXPECT_GE(s.beat, 96.0);
    // Red before 164, blue from 292 to 344.5, nothing in between.
    if (s.ship == kBlueShooter) {
      EXPECT_GE(s.beat, 292.0);
      EXPECT_LE(s.beat, 344.5);
    } else {
      EXPECT_LT(s.beat, 164.0);
      EXPECT_GE(s.ship, 0);
      EXPECT_LT(s.ship, 3);
    }
  }
  // Shooters and beats at the seams between the sections.
  struct Case {
    size_t index;
    double beat;
    int64_t ship;
  };
  const Case cases[] = {{1, 96.25, 1},   {2, 96.5, 2},    {11, 98.75, 2},  {12, 100.0, 0},
                        {14, 100.5, 0},  {15, 101.0, 1},  {18, 102.0, 2},  {200, 162.5, 2},
                        {201, 163.5, 1}, {204, 163.875, 1}, {205, 292.0, 3}, {246, 344.5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_DOUBLE_EQ(shots[c.index].beat, c.beat);
    EXPECT_EQ(shots[c.index].ship, c.ship);
  }
}

class ProjectileFlight : public ::testing::Test {
 protected:
  std::vector<ProjectileShot> shots = ProjectileSchedule();
  // Red ship 0 turned a quarter about y (its nose, -x, now points along +z); the others
  // and the blue ship somewhere else.
  std::vector<glm::mat4> reds = {
      glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(15, 7, 0)), glm::radians(90.0f), glm::vec3(0, 1, 0)),
      glm::translate(glm::mat4(1.0f), glm::vec3(15, 9.1f, 14)),
      glm::translate(glm::mat4(1.0f), glm::vec3(22, 8.4f, -12.6f))};
  glm::mat4 blue = glm::translate(glm::mat4(1.0f), glm::vec3(0, 8, 0));
  ProjectileParams params;
  std::vector<glm::mat4> red_out, blue_out;

  void At(double beat) { PlaceProjectiles(shots, beat, reds, blue, params, red_out, blue_out); }
};

TEST_F(ProjectileFlight, FirstShotAt96LeavesBelowTheShipAlongItsNoseAsTwins) {
  At(95.99);
  EXPECT_TRUE(red_out.empty());
  EXPECT_TRUE(blue_out.empty());

  At(96.0);
  ASSERT_EQ(red_out.size(), 2u);
  EXPECT_TRUE(blue_out.empty());
  // Launched half a unit below the ship, 4.5 ahead along +z; the twins one unit either
  // side along the ship's own z, which now points along +x.
  const glm::vec3 centre(15, 6.5f, 4.5f);
  ExpectVecNear(Origin(red_out[0]), centre + glm::vec3(1, 0, 0));
  ExpectVecNear(Origin(red_out[1]), centre - glm::vec3(1, 0, 0));

  // Two beats on at 35 a beat; the ship turning after launch does not steer the shot.
  reds[0] = glm::translate(glm::mat4(1.0f), glm::vec3(-50, 0, 0));
  At(98.0);
  ExpectVecNear(Origin(red_out[0]), centre + glm::vec3(1, 0, 70));
}

TEST_F(ProjectileFlight, ShotsStayInFlightForTheCutOff) {
  // Red ship 0 fires along +z: the shot of beat 96 is the farthest out until it has
  // flown its 32 beats (1124 units at 127.99); the next one of that ship (96.75) is at
  // 1098 when the first goes at 128.
  auto farthest = [this] {
    float z = 0.0f;
    for (const glm::mat4& m : red_out) z = std::max(z, m[3].z);
    return z;
  };
  At(127.99);
  EXPECT_NEAR(farthest(), 31.99f * 35.0f + 4.5f, 0.05f);
  At(128.0);
  EXPECT_NEAR(farthest(), 31.25f * 35.0f + 4.5f, 0.05f);

  At(376.49);
  EXPECT_EQ(blue_out.size(), 2u) << "the last blue burst's last shot";
  At(376.5);
  EXPECT_TRUE(blue_out.empty());
  EXPECT_TRUE(red_out.empty());
}

TEST_F(ProjectileFlight, TwinsCutOffAndOffsetFollowTheirTracks) {
  struct Case {
    float twins, cutoff;
    size_t placements;
  };
  const Case cases[] = {{0.5f, 32, 1}, {0.51f, 32, 2}, {kNaN, 32, 1}, {-1, 32, 1},
                        {1, 0, 0},     {1, -1, 0},     {1, kNaN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "twins " << c.twins << " cutoff " << c.cutoff);
    shots = ProjectileSchedule();
    params = ProjectileParamsFromTracks(35, c.cutoff, 4.5f, c.twins, 1);
    At(96.1);
    EXPECT_EQ(red_out.size(), c.placements);
  }
  params = ProjectileParamsFromTracks(35, 32, 0.0f, 1, 2.5f);
  shots = ProjectileSchedule();
  At(96.0);
  ASSERT_EQ(red_out.size(), 2u);
  EXPECT_NEAR(glm::distance(Origin(red_out[0]), Origin(red_out[1])), 5.0f, 1e-4f);
  ExpectVecNear((Origin(red_out[0]) + Origin(red_out[1])) * 0.5f, glm::vec3(15, 6.5f, 0));
}

TEST_F(ProjectileFlight, MovingTheMusicBackRelaunchesFromTheShipsNewPose) {
  At(97.0);
  ASSERT_TRUE(shots[0].launched);
  At(95.0);
  EXPECT_FALSE(shots[0].launched);
  EXPECT_TRUE(red_out.empty());
  reds[0] = glm::translate(glm::mat4(1.0f), glm::vec3(0, 20, 0));
  params.twins = false;
  At(96.0);
  ASSERT_EQ(red_out.size(), 1u);
  ExpectVecNear(Origin(red_out[0]), glm::vec3(-4.5f, 19.5f, 0));
}

TEST_F(ProjectileFlight, AMissingShooterIsAnOutOfRangeError) {
  reds.resize(2);
  EXPECT_NO_THROW(At(96.4));  // ships 0 and 1 fire
  EXPECT_THROW(At(96.5), std::out_of_range);  // the shot of 96.5 is ship 2's
}

// Ship 3 is the blue one.
glm::mat4 ShipMatrix(int ship, const ShipTracks& t, double beat, float bob) {
  return ship == 3 ? BlueShipMatrix(t, beat, bob) : RedShipMatrix(ship, t, beat, bob);
}

TEST(ShipPoses, TurnsAboutXThenYThenZAfterThePosition) {
  // Each axis turned a quarter: x, then y, then z, applied to the ship from the right,
  // take its nose (+x) up to +z and its side (+z) to +x; any other order ends elsewhere.
  ShipTracks t;
  t.position = glm::vec3(15, 7, 0);
  t.angles = glm::vec3(ShipAngleRadians(90.0f));
  for (int ship = 0; ship < 4; ++ship) {
    SCOPED_TRACE(ship);
    const glm::mat4 m = ShipMatrix(ship, t, 123.4, 0.0f);
    ExpectVecNear(Origin(m), t.position);
    ExpectVecNear(glm::vec3(m * glm::vec4(1, 0, 0, 0)), glm::vec3(0, 0, 1));
    ExpectVecNear(glm::vec3(m * glm::vec4(0, 0, 1, 0)), glm::vec3(1, 0, 0));
    EXPECT_NEAR(TurnAngle(ShipMatrix(ship, ShipTracks{}, 123.4, 0.0f)), 0.0f, 1e-3f) << "no rocking at bob 0";
  }
}

TEST(ShipPoses, EveryShipRocksAboutItsOwnAxisAtItsOwnSpeed) {
  // The rocking turn about the ship's own tilted axis, after its yaw: sin(beat x speed)
  // x swing, the red bob scaling both speed and swing, the blue one the swing only.
  struct Case {
    int ship;
    float speed, swing;
    glm::vec3 axis;
  };
  const Case cases[] = {{0, 0.39f, 0.10f, {0.8f, 0.1f, 0.2f}},
                        {1, 0.35f, 0.11f, {0.9f, 0.2f, 0.1f}},
                        {2, 0.31f, 0.13f, {0.7f, 0.1f, 0.3f}},
                        {3, 0.45f, 0.21f, {0.8f, 0.3f, 0.1f}}};
  const float bob = 1.5f;
  ShipTracks t;
  t.position = glm::vec3(-3, 2, 5);
  t.angles = glm::vec3(0, ShipAngleRadians(90.0f), 0);
  const glm::mat3 yaw(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)));
  for (const Case& c : cases) {
    const bool red = c.ship < 3;
    const float rate = red ? bob * c.speed : c.speed;
    const float crest = (3.14159265f / 2.0f) / rate;
    for (const float beat : {crest, 2.0f, 7.5f}) {
      SCOPED_TRACE(testing::Message() << "ship " << c.ship << " beat " << beat);
      const glm::mat4 m = ShipMatrix(c.ship, t, beat, bob);
      ExpectVecNear(Origin(m), t.position);
      // What is left after the yaw turns about the ship's own axis...
      const glm::mat3 rocking = glm::transpose(yaw) * glm::mat3(m);
      const glm::vec3 axis = glm::normalize(c.axis);
      ExpectVecNear(rocking * axis, axis);
      // ... by the swing at this beat (the sign: anticlockwise seen from the axis tip).
      const float angle = std::sin(beat * rate) * bob * c.swing;
      const glm::vec3 across = glm::normalize(glm::cross(axis, glm::vec3(0, 1, 0)));
      const glm::vec3 turned = rocking * across;
      EXPECT_NEAR(glm::dot(across, turned), std::cos(angle), 1e-4f);
      EXPECT_NEAR(glm::dot(glm::cross(across, turned), axis), std::sin(angle), 1e-4f);
    }
  }
}

TEST(ShipParts, LightsInMirroredPairsAndTheEngineBehindTheShip) {
  const std::vector<glm::mat4> lights = ShipLightMatrices();
  ASSERT_EQ(lights.size(), 8u);
  for (size_t k = 0; k < 8; k += 2) {
    const glm::vec3 a = Origin(lights[k]), b = Origin(lights[k + 1]);
    ExpectVecNear(a, glm::vec3(b.x, b.y, -b.z));
    EXPECT_GT(a.z, 0.0f);
    EXPECT_NEAR(glm::length(glm::vec3(lights[k][0])), 0.14f, 1e-6f);
  }
  ExpectVecNear(Origin(lights[0]), glm::vec3(-0.95f, 0.25f, 0.55f));
  // The plane's width (x) runs across the ship (z), its depth (z) backwards (+x).
  const glm::mat4 e = ShipEngineMatrix();
  ExpectVecNear(Origin(e), glm::vec3(5.34f, -0.56f, 0));
  ExpectVecNear(glm::vec3(e * glm::vec4(1, 0, 0, 0)), glm::vec3(0, 0, -1));
  ExpectVecNear(glm::vec3(e * glm::vec4(0, 0, 1, 0)), glm::vec3(1, 0, 0));
}

TEST(ShipParts, EnginesAndBlueLightsFollowTheirTracks) {
  const glm::vec4 red(1.0f, 0.2f, 0.2f, 0.2f);
  struct Case {
    float track;
    bool burning;
    float alpha, emissive;
  };
  const Case cases[] = {{0, false, 0, 0}, {-1, false, 0, 0}, {kNaN, false, 0, 0}, {0.5f, true, 0.1f, 0.5f},
                        {1, true, 0.2f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    const EngineLook look = EngineLookFor(c.track, red);
    EXPECT_EQ(look.burning, c.burning);
    EXPECT_NEAR(look.base_colour.a, c.alpha, 1e-6f);
    ExpectVecNear(look.emissive, glm::vec3(c.emissive));
    ExpectVecNear(glm::vec3(look.base_colour), glm::vec3(red));
  }
  struct Lights {
    float track;
    bool on;
  };
  for (const Lights& l : {Lights{0.99f, false}, Lights{-0.99f, false}, Lights{1, true}, Lights{-1, true},
                          Lights{kNaN, false}, Lights{1e30f, true}})
    EXPECT_EQ(BlueLightsOn(l.track), l.on) << l.track;
}

TEST(GlowBlobsLook, SphereBlendModeTruncatesTowardZero) {
  struct Case {
    float track;
    GLenum src, dst;
  };
  const Case cases[] = {{0.9f, GL_SRC_ALPHA, GL_ONE},  {-0.5f, GL_SRC_ALPHA, GL_ONE},
                        {1.0f, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {2.7f, GL_ONE, GL_ONE},
                        {-1.0f, GL_ONE, GL_ONE},       {kNaN, GL_SRC_ALPHA, GL_ONE},
                        {1e30f, GL_ONE, GL_ONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    const BlendPair b = SphereBlendFunc(c.track);
    EXPECT_EQ(b.src, c.src);
    EXPECT_EQ(b.dst, c.dst);
  }
}

TEST(GlowBlobsLook, SpheresGlowWithTheFirstThreeKeysAndFewerEndTheRun) {
  const glm::vec3 blue(0.2f, 0.6f, 1.0f), green(0.2f, 1.0f, 0.2f), lime(0.6f, 1.0f, 0.2f);
  const auto e = SphereEmissions({0.5f, 1.0f, 0.25f, 9.0f});
  ExpectVecNear(e[0], blue * 0.5f);
  ExpectVecNear(e[1], green);
  ExpectVecNear(e[2], lime * 0.25f);
  struct Case {
    std::vector<float> values;
    const char* count;
  };
  for (const Case& c : {Case{{}, "0"}, Case{{1.0f}, "1"}, Case{{1.0f, 0.5f}, "2"}}) {
    EXPECT_EQ(testsupport::FatalMessage([&] { SphereEmissions(c.values); }),
              std::string("Missing audio information for playing GlowBlobs scene: the spheres glow with the "
                          "first 3 keys of note track 0, which has ") +
                  c.count);
  }
}

TEST(GlowBlobsLook, ReflectionDrawsTwiceAndBringsTheSpheresBack) {
  const std::vector<ScenePass> plain = ScenePasses(0.5f);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0].mirrored);
  EXPECT_FALSE(plain[0].floor);
  EXPECT_FALSE(plain[0].spheres);
  EXPECT_TRUE(plain[0].skybox);
  EXPECT_EQ(ScenePasses(kNaN).size(), 1u);

  const std::vector<ScenePass> mirrored = ScenePasses(0.51f);
  ASSERT_EQ(mirrored.size(), 2u);
  EXPECT_TRUE(mirrored[0].mirrored);
  EXPECT_FALSE(mirrored[0].floor);
  EXPECT_TRUE(mirrored[0].skybox);
  EXPECT_FALSE(mirrored[1].mirrored);
  EXPECT_TRUE(mirrored[1].floor);
  EXPECT_FALSE(mirrored[1].skybox);
  // After a plain frame hid them, the spheres are in both passes again.
  EXPECT_TRUE(mirrored[0].spheres);
  EXPECT_TRUE(mirrored[1].spheres);
}

}  // namespace
