#include "scenes/glowblobs/projectiles.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "objects3d/objects3d.h"
#include "util/log.h"

std::vector<ProjectileShot> ProjectileSchedule() {
  std::vector<ProjectileShot> shots;
  auto add = [&shots](int64_t ship, double beat) {
    ProjectileShot s;
    s.ship = ship;
    s.beat = beat;
    shots.push_back(s);
  };
  // The opening: single shots every quarter beat, the ships taking turns.
  int64_t n = 0;
  for (double b = 96.0; b < 99.0; b += 0.25) add(n++ % 3, b);
  // The main volley: a burst of three every beat, one ship per beat.
  for (int c = 100; c <= 162; ++c) {
    const int64_t ship = (c - 100) % 3;
    for (double d : {0.0, 0.25, 0.5}) add(ship, c + d);
  }
  // A last flurry from the middle ship.
  for (double b = 163.5; b < 164.0; b += 0.125) add(1, b);
  // The blue ship's answer: a burst of three every four beats.
  for (int e = 292; e < 348; e += 4)
    for (double d : {0.0, 0.25, 0.5}) add(kBlueShooter, e + d);
  return shots;
}

ProjectileParams ProjectileParamsFromTracks(float speed, float cutoff, float offset, float twins,
                                            float twin_scale) {
  ProjectileParams p;
  p.speed = speed;
  p.cutoff = cutoff;
  p.offset = offset;
  p.twins = twins > 0.5f;
  p.twin_scale = twin_scale;
  return p;
}

void LaunchShot(ProjectileShot& shot, const glm::mat4& ship) {
  // A matrix that does not decompose (nothing the pose tracks can make) leaves the ship's
  // origin and no turn.
  glm::vec3 scale(1.0f), translation(ship[3]), skew(0.0f);
  glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
  glm::vec4 perspective(0.0f);
  glm::decompose(ship, scale, rotation, translation, skew, perspective);
  shot.start = translation + rotation * glm::vec3(0.0f, -0.5f, 0.0f);
  shot.direction = rotation * glm::vec3(-1.0f, 0.0f, 0.0f);
  shot.side = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
  shot.launched = true;
}

void AppendShotPlacements(const ProjectileShot& shot, float age, const ProjectileParams& params,
                          std::vector<glm::mat4>& out) {
  if (!(age < params.cutoff)) return;
  const glm::vec3 position = shot.start + shot.direction * (age * params.speed + params.offset);
  const glm::mat4 identity(1.0f);
  if (params.twins) {
    const glm::vec3 apart = shot.side * params.twin_scale;
    out.push_back(glm::translate(identity, position + apart));
    out.push_back(glm::translate(identity, position - apart));
  } else {
    out.push_back(glm::translate(identity, position));
  }
}

void PlaceProjectiles(std::vector<ProjectileShot>& shots, double beat,
                      const std::vector<glm::mat4>& red_ships, const glm::mat4& blue_ship,
                      const ProjectileParams& params, std::vector<glm::mat4>& red_out,
                      std::vector<glm::mat4>& blue_out) {
  red_out.clear();
  blue_out.clear();
  for (ProjectileShot& shot : shots) {
    if (!shot.launched) {
      if (beat < shot.beat) continue;
      const bool blue = shot.ship == kBlueShooter;
      LaunchShot(shot, blue ? blue_ship : CheckedAt(red_ships, static_cast<size_t>(shot.ship)));
    } else if (beat < shot.beat) {
      // The music went back before the launch: fire again, from wherever the ship is
      // then, when the beat comes round again.
      LogVerbose("Unlaunched projectile at {}", shot.beat);
      shot.launched = false;
      continue;
    }
    const float age = static_cast<float>(beat - shot.beat);
    AppendShotPlacements(shot, age, params, shot.ship == kBlueShooter ? blue_out : red_out);
  }
}
