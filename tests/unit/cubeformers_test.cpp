// Production 6's cube scene: which sub-scene a track value picks, the spiral's cubes, the
// camera scale of the greetings and the light's shadow planes at degenerate track values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include <glm/geometric.hpp>

#include "scenes/cubeformers/cubeformers.h"
#include "util/cubefont/cubefont.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(CubeFormersTest, SubSceneRoundsToTheNearestIndex) {
  struct Case {
    float track;
    int index;
  };
  for (const Case& c : {Case{0.49f, 0}, Case{0.5f, 1}, Case{-1.4f, 0}, Case{1.6f, 2}, Case{2.5f, 3}, Case{-1.6f, -1},
                        Case{kNaN, 0}, Case{1e30f, std::numeric_limits<int>::max()}}) {
    EXPECT_EQ(CubeFormersSubScene(c.track), c.index) << c.track;
  }
}

TEST(CubeFormersTest, SpiralCubesCircleTheAxisTumbleAndEveryFifteenthGlows) {
  CubeFormation::CubeInstances out;
  SpiralParams flat;  // zDist 0: one circle of radius 5.2 + 0.7 p
  LayoutSpiral(flat, 3.0, 1.0f, 0.8f, out);
  ASSERT_EQ(out.matrices.size(), 4096u);
  ASSERT_EQ(out.emission.size(), 4096u);
  std::set<int> glowing;
  for (size_t o = 0; o < out.matrices.size(); ++o) {
    const glm::vec3 p(out.matrices[o][3]);
    ASSERT_NEAR(std::hypot(p.x, p.y), 5.9f, 1e-3f) << o;
    ASSERT_NEAR(p.z, 0.0f, 1e-4f) << o;
    if (out.emission[o] != glm::vec3(0.0f)) {
      EXPECT_EQ(out.emission[o], glm::vec3(0.8f));
      glowing.insert(static_cast<int>(o));
    }
  }
  EXPECT_EQ(glowing.count(12), 1u);  // beat 3: 3 + 12 is a multiple of 15
  EXPECT_EQ(glowing.count(0), 0u);
  EXPECT_EQ(glowing.size(), 273u);
  // Neighbours sit 27.1 degrees apart and are turned differently.
  const glm::vec3 a(out.matrices[0][3]), b(out.matrices[1][3]);
  EXPECT_NEAR(std::acos(glm::dot(glm::normalize(a), glm::normalize(b))), 27.1f * 0.017453292f, 1e-3f);
  EXPECT_NE(glm::mat3(out.matrices[0]), glm::mat3(out.matrices[1]));

  // With a step along the axis the cubes climb; with no angle they share one spot.
  SpiralParams stacked;
  stacked.angle = 0;
  stacked.z_step = 0.5f;
  LayoutSpiral(stacked, 0.0, 0.0f, 0.0f, out);
  EXPECT_NEAR(out.matrices[4095][3].z, 4095 * 0.5f, 1e-2f);
  EXPECT_NEAR(out.matrices[4095][3].x, 5.2f, 1e-3f);
  EXPECT_NEAR(out.matrices[4095][3].y, 0.0f, 1e-3f);
}

TEST(CubeFormersTest, CameraScaleAndShadowPlanesNeverDegenerate) {
  EXPECT_EQ(CubeFormersViewScale(2, 5.0f), 5.0f);
  EXPECT_EQ(CubeFormersViewScale(0, 5.0f), 50.0f);
  for (float spacing : {0.0f, -3.0f, kNaN, std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(CubeFormersViewScale(2, spacing), 50.0f) << spacing;
  }
  struct Case {
    float znear, zfar, expect_near, expect_far;
  };
  for (const Case& c : {Case{0.1f, 50, 0.1f, 50}, Case{0, 50, 0.05f, 50}, Case{-1, 50, 0.05f, 50},
                        Case{2, 2, 2, 100}, Case{2, 1, 2, 100}, Case{300, 10, 300, 600}, Case{kNaN, kNaN, 0.05f, 100}}) {
    const ShadowPlanes p = CubeFormersShadowPlanes(c.znear, c.zfar);
    EXPECT_EQ(p.znear, c.expect_near) << c.znear << " " << c.zfar;
    EXPECT_EQ(p.zfar, c.expect_far) << c.znear << " " << c.zfar;
    EXPECT_GT(p.zfar, p.znear);
  }
}

TEST(CubeFormersTest, SixteenGreetingsInTheCubeFont) {
  const auto& names = CubeFormersGreetings();
  ASSERT_EQ(names.size(), 16u);
  const CubeFont font;
  for (const std::string& name : names) {
    for (char c : name) EXPECT_TRUE(font._letters.count(c)) << name;
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

}  // namespace
