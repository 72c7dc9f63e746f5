/*
 * Turns ship tracks and the beat into model matrices, each a tracked translation and three
 * rotations followed by a small rocking turn scaled by the bob value. Light and engine placements
 * are fixed matrices in a ship's own frame, and the engine and light tracks become a flame look
 * and an on/off state.
 */
#include "scenes/glowblobs/ships.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "util/saturate.h"

namespace {

glm::mat4 PlacedShip(const ShipTracks& t) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), t.position);
  // glm::rotate multiplies on the right, so a vertex is turned about z first, then y, then x, and
  // moved last.
  m = glm::rotate(m, t.angles.x, glm::vec3(1, 0, 0));
  m = glm::rotate(m, t.angles.y, glm::vec3(0, 1, 0));
  return glm::rotate(m, t.angles.z, glm::vec3(0, 0, 1));
}

struct Rocking {
  float speed, swing;
  glm::vec3 axis;
};
const std::array<Rocking, kRedShips> kRedRocking = {{
    {0.39f, 0.10f, {0.8f, 0.1f, 0.2f}},
    {0.35f, 0.11f, {0.9f, 0.2f, 0.1f}},
    {0.31f, 0.13f, {0.7f, 0.1f, 0.3f}},
}};

}  // namespace

float ShipAngleRadians(float degrees) { return degrees * 0.017453292f; }

glm::mat4 BlueShipMatrix(const ShipTracks& tracks, double beat, float bob) {
  const float turn = static_cast<float>(std::sin(beat * 0.45)) * 0.21f * bob;
  return glm::rotate(PlacedShip(tracks), turn, glm::vec3(0.8f, 0.3f, 0.1f));
}

glm::mat4 RedShipMatrix(int index, const ShipTracks& tracks, double beat, float bob) {
  const Rocking& r = kRedRocking.at(static_cast<size_t>(index));
  // A bob of 0 stops the rocking; a bob of 2 doubles both the rate and the largest turn, so ship 0
  // then swings up to 0.2 radians.
  const float turn = static_cast<float>(std::sin(beat * bob * r.speed)) * bob * r.swing;
  return glm::rotate(PlacedShip(tracks), turn, r.axis);
}

std::vector<glm::mat4> ShipLightMatrices() {
  const glm::vec3 points[4] = {{-0.95f, 0.25f, 0.55f}, {-0.15f, 0.25f, 0.52f},
                               {0.72f, 0.2f, 0.44f}, {1.61f, 0.07f, 0.27f}};
  std::vector<glm::mat4> lights;
  for (const glm::vec3& p : points) {
    lights.push_back(glm::translate(glm::mat4(1.0f), p));
    lights.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(p.x, p.y, -p.z)));
  }
  for (glm::mat4& m : lights)
    for (int c = 0; c < 3; ++c) m[c] *= 0.14f;
  return lights;
}

glm::mat4 ShipEngineMatrix() {
  return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(5.34f, -0.56f, 0.0f)), 1.5707964f,
                     glm::vec3(0, 1, 0));
}

EngineLook EngineLookFor(float engine_track, const glm::vec4& side_colour) {
  EngineLook look;
  look.base_colour = side_colour;
  if (engine_track > 0.0f) {
    look.burning = true;
    // For example, a track of 0.5 on the side alpha of 0.2 gives 0.1.
    look.base_colour.a *= engine_track;
    look.emissive = glm::vec3(engine_track);
  } else {
    look.base_colour.a = 0.0f;
  }
  return look;
}

bool BlueLightsOn(float lights_track) { return SaturatingCast<int>(lights_track) != 0; }
