/*
 * Tests for the point-light shadow helpers. They check the six cube-map face views and the square
 * 90-degree shadow projection. They check that Light builds each shadow matrix as projection times
 * face view times a view matrix that translates by the negated position. They also check that
 * SetNearFar alters only the projection until UpdateMatrices runs, that names are lowercased, and
 * how GetShadowBias reacts to shadowBias.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "util/light/light.h"

namespace {

// The tolerance is relative for entries above 1 in magnitude, as in projection matrices, and
// absolute for smaller ones. Indexing follows glm: column, then row.
void ExpectMatNear(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-5f) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(a[c][r], b[c][r], tolerance * std::max(1.0f, std::fabs(b[c][r])))
          << "column " << c << " row " << r;
    }
  }
}

// The order is +X, -X, +Y, -Y, +Z, -Z, each with the up vector its cube-map face expects.
const glm::vec3 kFaceDirections[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                      {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
const glm::vec3 kFaceUps[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1},
                               {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};

}  // namespace

TEST(Light, FaceViewsLookAlongTheCubeMapTargets) {
  const auto views = CubeFaceViews();
  for (int k = 0; k < 6; ++k) {
    // Each face looks down its view's -Z with the table's up as +Y.
    const glm::vec4 forward = views[k] * glm::vec4(kFaceDirections[k], 0.0f);
    const glm::vec4 up = views[k] * glm::vec4(kFaceUps[k], 0.0f);
    EXPECT_NEAR(forward.z, -1.0f, 1e-6f) << "face " << k;
    EXPECT_NEAR(up.y, 1.0f, 1e-6f) << "face " << k;
  }
}

TEST(Light, ShadowProjectionIsASquareNinetyDegreePerspective) {
  // The near plane of 0 is included as an edge case. NO is glm's -1 to 1 depth range.
  for (auto planes : {glm::vec2(0.01f, 20.0f), glm::vec2(0.5f, 3.0f), glm::vec2(0.0f, 1.0f)}) {
    ExpectMatNear(ShadowProjection(planes.x, planes.y),
                  glm::perspectiveRH_NO(glm::radians(90.0f), 1.0f, planes.x, planes.y));
  }
}

TEST(Light, ShadowMatricesCentreEachFaceOnTheLight) {
  Light light;
  EXPECT_EQ(light.shadowMatrices.size(), 6u);
  light.SetPosition(3.0f, -2.0f, 7.0f);
  ExpectMatNear(light.viewMatrix, glm::translate(glm::mat4(1.0f), -light.position));
  for (int k = 0; k < 6; ++k) {
    ExpectMatNear(light.shadowMatrices[k],
                  glm::perspectiveRH_NO(glm::radians(90.0f), 1.0f, 0.01f, 20.0f) *
                      light.faceViews[k] * light.viewMatrix);
    // A point straight out from the light along the face's direction lands in the
    // middle of that face, inside the depth range.
    const glm::vec4 clip =
        light.shadowMatrices[k] * glm::vec4(light.position + 5.0f * kFaceDirections[k], 1.0f);
    // 5 lies between the default planes 0.01 and 20, so the depth stays strictly inside -1..1.
    EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-5f) << "face " << k;
    EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-5f) << "face " << k;
    EXPECT_GT(clip.z / clip.w, -1.0f);
    EXPECT_LT(clip.z / clip.w, 1.0f);
  }
}

TEST(Light, NearFarChangesTheProjectionOnlyUntilUpdate) {
  Light light;
  const glm::mat4 before = light.shadowMatrices[0];
  light.SetNearFar(1.0f, 50.0f);
  ExpectMatNear(light.projection, ShadowProjection(1.0f, 50.0f));
  // The two must be exactly equal: SetNearFar leaves the cached shadow matrices alone, so
  // UpdateMatrices must follow it.
  EXPECT_EQ(light.shadowMatrices[0], before);
  light.UpdateMatrices();
  ExpectMatNear(light.shadowMatrices[0], light.projection * light.faceViews[0] * light.viewMatrix);
}

TEST(Light, NameIsStoredLowerCase) {
  Light light;
  light.SetName("Key_Light-01 SUN");
  EXPECT_EQ(light.name, "key_light-01 sun");
}

TEST(Light, ShadowBiasScalesWithThePlanes) {
  Light light;  // planes 0.01 and 20
  // 3.998e-5 is 19.99, far minus near, times 2e-6. A shadowBias of 1 gives a tenth of that.
  EXPECT_NEAR(light.GetShadowBias(), 3.998e-5f, 1e-10f);
  light.shadowBias = 1.0f;
  EXPECT_NEAR(light.GetShadowBias(), 3.998e-6f, 1e-11f);
  light.shadowBias = 0.0f;  // zero counts as "fixed bias"
  EXPECT_NEAR(light.GetShadowBias(), 3.998e-5f, 1e-10f);
}
