// The star field of the star-system scene: the drawing's points centred on the origin,
// and how each star twinkles.
#pragma once

#include <vector>

#include <glm/vec3.hpp>

// Bounding box of the finite points: the minimum starts at the largest float and the
// maximum at its negative, so without finite points they stay there.
struct StarFieldBox {
  glm::vec3 min, max;
};
StarFieldBox StarFieldBounds(const std::vector<glm::vec3>& points);
// Centre of the points' bounding box; the origin for an empty list. Points that are not
// finite are left out of the box.
glm::vec3 StarFieldCentre(const std::vector<glm::vec3>& points);
// Every finite point minus the centre, in point order.
std::vector<glm::vec3> CentredStars(const std::vector<glm::vec3>& points);
// alpha[i] = (sin(i cos(i) x 21.3 + beat x 0.3) x 0.3 + 0.7)^3, between 0.064 and 1.
void StarTwinkle(size_t count, float beat, std::vector<float>& alphas);
