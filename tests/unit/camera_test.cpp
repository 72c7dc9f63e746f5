/*
 * Checks the camera's parts that need no GL context: viewport letterboxing, the projection against
 * glm's perspective and its fatal refusals, the defaults, and the turns and moves, each of which
 * leaves view equal to glm::lookAtRH of the pose. The last check covers the seeded shake.
 * FatalMessage returns the message of the fatal error raised inside the lambda it runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "support/test_support.h"
#include "util/camera/camera.h"
#include "util/random.h"

namespace {

void ExpectVecNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The tolerance scales with the larger of 1 and |b|, so large projection entries get proportional
// slack and small ones stay within 1e-5.
void ExpectMatNear(const glm::mat4& a, const glm::mat4& b, float relative = 1e-5f) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(a[c][r], b[c][r], relative * std::max(1.0f, std::fabs(b[c][r])))
          << "column " << c << " row " << r;
    }
  }
}

using testsupport::FatalMessage;

}  // namespace

TEST(CameraViewport, LetterboxesToTheAspect) {
  struct Case {
    int width, height;
    float aspect;
    CameraViewport expected;
  } cases[] = {
      {1920, 960, 2.0f, {0, 0, 1920, 960}},
      {1920, 1080, 2.0f, {0, 60, 1920, 960}},
      {1920, 1000, 2.0f, {0, 20, 1920, 960}},
      // A zero height centres as if it were 1; the result goes below the window.
      {1920, 0, 2.0f, {0, -479, 1920, 960}},
      {1000, 1000, 21.0f / 9.0f, {0, 286, 1000, 428}},
  };
  // At 1920x1080 and an aspect of 2, the height is 960 and y = (1080 - 960) / 2 = 60. At 1000x1000
  // and 21/9, the height is 1000 * 9 / 21 = 428.57, cut to 428, and y = (1000 - 428) / 2 = 286.
  for (const Case& c : cases) {
    const CameraViewport v = ComputeCameraViewport(c.width, c.height, c.aspect);
    EXPECT_EQ(v.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(v.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(v.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(v.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(CameraProjection, MatchesGlmPerspective) {
  struct Case {
    float yfov, aspect, znear, zfar;
  } cases[] = {{45, 16.0f / 9.0f, 0.1f, 1000}, {90, 1, 0.01f, 20}, {10, 2.4f, 1, 2}, {120, 0.5f, 0, 5}};
  // The last case shows that a near plane of exactly 0 is accepted and still matches glm.
  for (const Case& c : cases) {
    ExpectMatNear(CameraProjection(c.yfov, c.aspect, c.znear, c.zfar),
                  glm::perspectiveRH_NO(glm::radians(c.yfov), c.aspect, c.znear, c.zfar));
  }
}

TEST(CameraProjection, RefusesPlanesAndAspectsThatGiveNoFiniteMatrix) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float aspect, znear, zfar;
    const char* message;
  } cases[] = {
      {0.0f, 0.1f, 100, "Invalid aspect ratio 0"},
      {-2.0f, 0.1f, 100, "Invalid aspect ratio -2"},
      {nan, 0.1f, 100, "Invalid aspect ratio nan"},
      {inf, 0.1f, 100, "Invalid aspect ratio inf"},
      {2.0f, -0.1f, 100, "Invalid znear/zfar of -0.1/100"},
      {2.0f, 0.1f, -1, "Invalid znear/zfar of 0.1/-1"},
      {2.0f, nan, 100, "Invalid znear/zfar of nan/100"},
      {2.0f, 0.1f, inf, "Invalid znear/zfar of 0.1/inf"},
      {2.0f, 5.0f, 5.0f, "Invalid znear/zfar of 5/5: the planes must differ"},
  };
  for (const Case& c : cases) {
    const std::string message =
        FatalMessage([&] { CameraProjection(45.0f, c.aspect, c.znear, c.zfar); });
    // This is a prefix test, because the full message may go on past the expected text.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
}

TEST(Camera, ReshapeChecksBeforeTouchingGL) {
  // Every refusal happens before the first GL call, so no context is needed here.
  EXPECT_EQ(FatalMessage([] { Camera().Reshape(10001, 5, 2.0f); }),
            "Sanity check failed on width/height 10001/5");
  EXPECT_EQ(FatalMessage([] { Camera().Reshape(640, -1, 2.0f); }),
            "Sanity check failed on width/height 640/-1");
  Camera flat;
  // Equal planes are only caught when Reshape builds the projection.
  flat.SetNearFar(1.0f, 1.0f);
  EXPECT_EQ(FatalMessage([&] { flat.Reshape(640, 480, 2.0f); }),
            "Invalid znear/zfar of 1/1: the planes must differ");
  EXPECT_EQ(FatalMessage([] { Camera().Reshape(640, 480, 0.0f); }).rfind("Invalid aspect ratio 0", 0),
            0u);
}

TEST(Camera, DefaultsMatchTheDocumentedTable) {
  const Camera c;
  ExpectVecNear(c.eye, {1, 10, -15});
  ExpectVecNear(c.target, {0, 0, 0});
  ExpectVecNear(c.up, {0, 1, 0});
  // view stays the identity until the first LookAt, turn or move.
  EXPECT_EQ(c.view, glm::mat4(1.0f));
  EXPECT_EQ(c.yfov, 45.0f);
  EXPECT_EQ(c.znear, 0.1f);
  EXPECT_EQ(c.zfar, 1000.0f);
  EXPECT_FALSE(c.focusEnable);
  EXPECT_EQ(c.focusFalloff, 0.3f);
  EXPECT_EQ(c.focusSamples, 35);
}

TEST(Camera, YawTurnsLeftToUnitDistance) {
  Camera c;
  const glm::vec3 eye = c.eye;
  const glm::vec3 n = glm::normalize(c.target - c.eye);
  const glm::vec3 left = glm::normalize(glm::cross(c.up, n));
  // A yaw of 90 puts the target at the eye plus the unit left vector, so the target distance drops
  // from about 18.06 to 1.
  c.Yaw(90.0f);
  ExpectVecNear(c.eye, eye);
  ExpectVecNear(c.target - c.eye, left);
  ExpectVecNear(c.up, {0, 1, 0});
  ExpectMatNear(c.view, glm::lookAtRH(c.eye, c.target, c.up));
}

TEST(Camera, PitchAndRollTurnTheUpVector) {
  Camera c;
  c.LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});  // looking down -Z, left is -X
  // Looking down -Z, a roll of 90 turns up from +Y to +X and leaves the target where it is.
  c.Roll(90.0f);
  ExpectVecNear(c.up, {1, 0, 0});
  ExpectVecNear(c.target, {0, 0, -1});
  c.LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
  // A pitch of 90 lifts the target to +Y and tips up to +Z.
  c.Pitch(90.0f);
  ExpectVecNear(c.target, {0, 1, 0});
  ExpectVecNear(c.up, {0, 0, 1});
  ExpectMatNear(c.view, glm::lookAtRH(c.eye, c.target, c.up));
}

TEST(Camera, MovesCarryEyeAndTargetTogether) {
  Camera c;
  c.LookAt({0, 0, 0}, {0, 0, -4}, {0, 2, 0});
  // The move follows the normalised view direction (0, 0, -1), so both the eye and the target
  // shift by 3.
  c.MoveForward(3.0);
  ExpectVecNear(c.eye, {0, 0, -3});
  ExpectVecNear(c.target, {0, 0, -7});
  c.Strafe(2.0);  // positive is to the left
  ExpectVecNear(c.eye, {-2, 0, -3});
  ExpectVecNear(c.target, {-2, 0, -7});
  c.MoveUp(1.5);  // along the stored up, which is not normalised
  ExpectVecNear(c.eye, {-2, 3, -3});
  ExpectVecNear(c.target, {-2, 3, -7});
  ExpectMatNear(c.view, glm::lookAtRH(c.eye, c.target, c.up));
}

TEST(Camera, ShakeIsSeededAndBounded) {
  Camera c;
  // A zero or negative amount clears any earlier shake.
  for (float amount : {0.0f, -1.0f}) {
    c.shake = {1, 1, 1};
    c.Shake(amount, 1234);
    ExpectVecNear(c.shake, {0, 0, 0}, 0.0f);
  }
  c.Shake(0.5f, 99);
  const glm::vec3 first = c.shake;
  EXPECT_GT(glm::length(first), 0.0f);
  // The vector's length is greater than 0 and at most the amount, 0.5.
  EXPECT_LE(glm::length(first), 0.5f);
  std::srand(5);  // the C library's generator has no part in it
  c.Shake(0.5f, 98);
  EXPECT_NE(c.shake, first);
  c.Shake(0.5f, 99);
  // The same seed gives the same vector again.
  EXPECT_EQ(c.shake, first);
  // The shake reseeds the process-wide generator, which effects draw from afterwards.
  c.Shake(0.0f, 1);
  // After a shake seeded with 1, Random() returns a fixed value, so the generator's state after
  // Shake depends on that seed alone.
  EXPECT_EQ(Random(), 41);
}
