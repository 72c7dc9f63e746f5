#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "util/random.h"

TEST(Random, FollowsTheEnginesLinearCongruentialSequence) {
  SeedRandom(1);
  for (int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(Random(), expected);
  // The state wraps modulo 2^32: a seed near the top gives the values computed by hand.
  SeedRandom(0xFFFFFFFFu);
  EXPECT_EQ(Random(), static_cast<int>(((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 32767u));
  SeedRandom(1);
  EXPECT_EQ(Random(), 41);
}

TEST(Random, BallPointsFillTheBallAndStayInside) {
  SeedRandom(7);
  glm::vec3 sum(0.0f);
  float longest = 0.0f;
  int octants[8] = {};
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    const glm::vec3 p = RandomBallPoint(2.0f);
    ASSERT_LE(glm::length(p), 2.0f);
    longest = std::max(longest, glm::length(p));
    sum += p;
    ++octants[(p.x > 0) + 2 * (p.y > 0) + 4 * (p.z > 0)];
  }
  // Uniform in the ball: centred on the origin, reaching close to the surface, and
  // spread over all eight octants.
  EXPECT_LT(glm::length(sum / float(n)), 0.1f);
  EXPECT_GT(longest, 1.9f);
  for (int count : octants) EXPECT_GT(count, n / 8 - n / 20);
  EXPECT_EQ(RandomBallPoint(0.0f), glm::vec3(0.0f));
}
