/*
 * Checks HslToRgb against a table of hue, saturation and lightness triples with their expected
 * red, green and blue. It then sweeps a grid of hues, negative ones included, and requires every
 * channel to stay in [0, 1] and each hue to give the same colour as its fractional part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <glm/vec3.hpp>

#include "util/color/color.h"

namespace {

TEST(HslToRgb, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    glm::vec3 hsl, rgb;
  };
  // Expected values follow the usual HSL formula. For (0, 0.5, 0.75) the upper level is 0.75 + 0.5
  // - 0.375 = 0.875 and the lower is 1.5 - 0.875 = 0.625, so red is 0.875 and green and blue are
  // 0.625.
  const std::vector<Case> cases = {
      {{0.0f, 1.0f, 0.5f}, {1, 0, 0}},
      {{1.0f / 3.0f, 1.0f, 0.5f}, {0, 1, 0}},
      {{2.0f / 3.0f, 1.0f, 0.5f}, {0, 0, 1}},
      {{1.0f / 6.0f, 1.0f, 0.5f}, {1, 1, 0}},
      {{0.5f, 1.0f, 0.5f}, {0, 1, 1}},
      {{1.0f, 1.0f, 0.5f}, {1, 0, 0}},       // hue wraps
      {{1.25f, 1.0f, 0.5f}, {0.5f, 1, 0}},   // as 0.25
      {{-0.25f, 1.0f, 0.5f}, {0.5f, 0, 1}},  // as 0.75
      {{-1.0f / 3.0f, 1.0f, 0.5f}, {0, 0, 1}},
      {{-0.75f, 1.0f, 0.5f}, {0.5f, 1, 0}},  // as 0.25: blue must not leave the wheel
      {{0.0f, 1.0f, 0.25f}, {0.5f, 0, 0}},
      {{0.0f, 0.5f, 0.75f}, {0.875f, 0.625f, 0.625f}},
      {{0.37f, 0.0f, 0.3f}, {0.3f, 0.3f, 0.3f}},  // grey whatever the hue
      {{0.0f, 2.0f, 0.5f}, {1, 0, 0}},            // saturation clamps
      {{0.6f, 1.0f, -1.0f}, {0, 0, 0}},           // lightness clamps
      {{0.6f, 0.4f, 1.0f}, {1, 1, 1}},
      {{0.2f, 1.0f, 7.0f}, {1, 1, 1}},
      {{0.0f, nan, 0.5f}, {0.5f, 0.5f, 0.5f}},  // NaN saturation counts as 0
      {{0.0f, 1.0f, nan}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const glm::vec3 rgb = HslToRgb(c.hsl);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(rgb[i], c.rgb[i], 1e-5f)
          << "hsl (" << c.hsl.x << ", " << c.hsl.y << ", " << c.hsl.z << ") channel " << i;
    }
  }
}

TEST(HslToRgb, StaysInRangeAndNegativeHuesMatchPositiveOnes) {
  // Steps of 0.0625 add exactly in float, so the sweep visits 65 hues from -2 through 2 without
  // drift.
  for (float h = -2.0f; h <= 2.0f; h += 0.0625f) {
    for (float s : {0.1f, 0.7f, 1.0f}) {
      for (float l : {0.2f, 0.5f, 0.8f}) {
        const glm::vec3 rgb = HslToRgb({h, s, l});
        // h - floor(h) lands in [0, 1) for every h: -1.9375 becomes 0.0625, and 2 becomes 0.
        const glm::vec3 wrapped = HslToRgb({h - std::floor(h), s, l});
        for (int i = 0; i < 3; ++i) {
          EXPECT_GE(rgb[i], 0.0f);
          EXPECT_LE(rgb[i], 1.0f);
          EXPECT_NEAR(rgb[i], wrapped[i], 1e-5f) << "h " << h << " channel " << i;
        }
      }
    }
  }
}

}  // namespace
