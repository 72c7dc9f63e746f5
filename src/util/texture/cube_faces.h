// The cameras that render into the six faces of a cube map, shared by everything that
// draws one (the prefiltered environment, point lights' shadow maps).
#pragma once

#include <array>

#include <glm/mat4x4.hpp>

// Look-at matrices from the origin towards the six cube faces, in the order and
// orientation of the GL cube-map targets positive X to negative Z (GL_TEXTURE_CUBE_MAP_-
// POSITIVE_X + f for face f).
std::array<glm::mat4, 6> CubeFaceViews();
