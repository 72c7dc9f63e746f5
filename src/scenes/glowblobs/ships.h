// The glowing blobs' ships as numbers: the poses of the blue saucer and the three red
// ships from their tracks and the beat (each rocks gently about a tilted axis), the
// fixed places of their lights and engine plane, and how an engine's flame and the
// blue lights follow their tracks.
#pragma once

#include <array>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

inline constexpr int kRedShips = 3;

struct ShipTracks {
  glm::vec3 position{0.0f};
  glm::vec3 angles{0.0f};  // radians about x, then y, then z
};

// Degrees (as the angle tracks hold them) to radians.
float ShipAngleRadians(float degrees);

// translate(position), rotations about x, y and z, then the rocking turn of `bob` x 0.21
// radians at most about (0.8, 0.3, 0.1), swinging with sin(beat x 0.45).
glm::mat4 BlueShipMatrix(const ShipTracks& tracks, double beat, float bob);
// The same for red ship `index` (0..2), each with its own axis, speed and swing; `bob`
// scales both the speed and the swing.
glm::mat4 RedShipMatrix(int index, const ShipTracks& tracks, double beat, float bob);

// The eight light spheres of a ship in its own frame: four points and their mirror
// images across the x-y plane, each a sphere of radius 1 scaled to 0.14.
std::vector<glm::mat4> ShipLightMatrices();
// The engine plane behind the ship, turned a quarter about y.
glm::mat4 ShipEngineMatrix();

struct EngineLook {
  bool burning = false;  // the flame picture is on the plane
  glm::vec4 base_colour{0.0f};
  glm::vec3 emissive{0.0f};
};
// An engine track of 0 or below puts the flame out and makes the plane transparent
// (keeping the colour's RGB); above 0 it scales the side's alpha and the emission.
EngineLook EngineLookFor(float engine_track, const glm::vec4& side_colour);

// The blue ship's lights glow while the whole part of the track is not 0.
bool BlueLightsOn(float lights_track);
