// Stage separation poses, the Earth and cloud-shell placement and the two stage
// emitters' timing, as pure functions of the track values.
#pragma once

#include <glm/mat4x4.hpp>

namespace separation {

struct StagePose {
  glm::mat4 lower;
  glm::mat4 upper;
};

// The stages part symmetrically along their own y axes by s, lower stage downward.
StagePose StagesApart(const glm::mat4& lower_start, const glm::mat4& upper_start, float s);

// The Earth d below the origin, turned about x then y, scaled by k.
glm::mat4 EarthMatrix(float distance, float size, float x_rotation, float y_rotation);
// The cloud shell around it, scaled by cloud_size tenths of the Earth's scale.
glm::mat4 CloudMatrix(float distance, float size, float cloud_size, float rotation);

// When the two stage emitters draw.
inline constexpr float kLowerStart = 82.0f, kLowerEnd = 176.0f;
inline constexpr float kUpperStart = 180.0f, kUpperEnd = 999.0f;

}  // namespace separation
