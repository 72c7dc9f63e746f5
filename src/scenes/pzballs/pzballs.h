// PzBalls: a three-dimensional grid of balls drawn by the PBR renderer as one instanced
// icosphere, each ball with its own transform and colour. Counts, spacing (a power law
// per axis), sizes, a rotation that builds up from ball to ball and a colour gradient
// come from sync tracks every frame.
#pragma once

#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "objects3d/objects3d.h"
#include "scenes/scene.h"
#include "util/music/track_table.h"

class Camera;

struct BallParams {
  glm::vec3 pos{0.0f};
  glm::vec3 num{5.0f};
  glm::vec3 dist{2.0f};
  glm::vec3 dist_mul{1.0f};
  glm::vec3 size{1.0f};
  float size_mul = 1.0f;
  glm::vec4 colour1{0.0f};  // RGBA
  glm::vec4 colour2{0.0f};
  glm::vec3 rot{0.0f};  // steps in tenths of a radian
};

// More balls along an axis than this are not drawn.
inline constexpr int kMaxBallsPerAxis = 40;

// Balls along an axis for a count track: the counters 0, 1, ... below it, at most
// kMaxBallsPerAxis; none for NaN or counts of 0 or below.
int BallCount(float count_track);

// pow(index, exponent) x factor + start. A power that is not finite (0 to a negative
// exponent) counts as 0, so the layer sits at the start instead of at infinity.
float BallLayerPosition(float index, float exponent, float factor, float start);

struct BallInstances {
  std::vector<glm::mat4> matrices;
  std::vector<glm::vec4> colours;
};

// One matrix and one colour per ball, x outermost, then y, then z.
void LayoutBalls(const BallParams& params, BallInstances& out);

class PzBalls : public Scene {
 public:
  PzBalls();
  ~PzBalls() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

  BallParams ReadParams() const;
  const std::shared_ptr<SceneNode>& Node() const { return _node; }
  const std::shared_ptr<Material>& BallMaterial() const { return _material; }

 private:
  Objects3D _objects;
  std::shared_ptr<Primitive> _ball;
  std::shared_ptr<Material> _material;
  std::shared_ptr<Camera> _camera;
  std::shared_ptr<SceneNode> _node;
  BallInstances _instances;
};

// The 27 tracks after the "pzbl" prefix, in the order Init opens them.
const std::vector<TrackDefault>& BallTrackSuffixes();
