// The glowing blobs' projectile volleys: a launch schedule fixed at start-up (the red
// ships fire from beat 96, the blue ship answers from beat 292) and, every frame, the
// placement of each shot in flight. A shot takes its start, heading and side from its
// ship's pose once, when its beat first comes, and flies straight on from there.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct ProjectileShot {
  int64_t ship = 0;  // 0, 1, 2: the red ship with that instance index; 3: the blue ship
  double beat = 0.0;
  bool launched = false;
  glm::vec3 start{0.0f};
  glm::vec3 direction{0.0f};
  glm::vec3 side{0.0f};
};

inline constexpr int64_t kBlueShooter = 3;

// The whole show's shots in firing order.
std::vector<ProjectileShot> ProjectileSchedule();

struct ProjectileParams {
  float speed = 35.0f;       // distance per beat
  float cutoff = 32.0f;      // beats a shot stays in flight
  float offset = 4.5f;       // head start from the launch point
  bool twins = true;         // two projectiles side by side
  float twin_scale = 1.0f;   // half the distance between twins
};

// The flight from its tracks' values: twins while the twins track is above 0.5.
ProjectileParams ProjectileParamsFromTracks(float speed, float cutoff, float offset, float twins,
                                            float twin_scale);

// Freezes the shot's start (half a unit below the ship's origin in its own frame),
// direction (the ship's -x) and side (its +z) from the ship's matrix.
void LaunchShot(ProjectileShot& shot, const glm::mat4& ship);

// Appends the shot's placements at `age` beats after launch: one or two translations,
// none once the age has reached the cut-off.
void AppendShotPlacements(const ProjectileShot& shot, float age, const ProjectileParams& params,
                          std::vector<glm::mat4>& out);

// One frame of the volleys: launches every shot whose beat has come (from `red_ships`,
// one matrix per red ship, or `blue_ship`), un-launches shots the music has moved back
// before, and refills the two placement lists. A shooter without a matrix throws
// std::out_of_range("invalid vector subscript").
void PlaceProjectiles(std::vector<ProjectileShot>& shots, double beat,
                      const std::vector<glm::mat4>& red_ships, const glm::mat4& blue_ship,
                      const ProjectileParams& params, std::vector<glm::mat4>& red_out,
                      std::vector<glm::mat4>& blue_out);
