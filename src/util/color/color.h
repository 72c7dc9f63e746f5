// Hue/saturation/lightness to red/green/blue, for colours that sync tracks animate.
#pragma once

#include <glm/vec3.hpp>

// Hue wraps (1.25 acts as 0.25), saturation and lightness clamp to 0..1 (NaN counts as
// 0); the result is in 0..1.
glm::vec3 HslToRgb(const glm::vec3& hsl);
