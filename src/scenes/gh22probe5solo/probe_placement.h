// Where the interstellar probe stands: position, size and turn from the "probe" tracks.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// translate(position) x scale(size) x a quarter turn about z x rotate(angle, axis). An
// axis of zero length (or not finite) leaves the last turn out instead of filling the
// matrix with NaN.
glm::mat4 ProbeMatrix(const glm::vec3& position, float size, const glm::vec3& axis, float angle);
