// PzGlowShapes: four rings of glowing square frames stacked on the vertical axis. Each
// ring stands eight frames in radial planes around the axis; every frame spins in its own
// plane by a music-driven phase, carries a short square tube along its own z axis, and is
// shaded with a vertical gradient between two HSL colours, blended additively.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "scenes/scene.h"
#include "util/music/track_table.h"
#include "util/camera/camera.h"
#include "util/easydraw/easydrawcustom.h"

class ShaderProgram;

// The spin phase (0..1, a phase of 1 is half a turn) of rings 1 to 4.
std::array<float, 4> GlowRingPhases(float rot, float rot_mod1, float rot_mod2, float rot_mod3);

// Places the element at `angle_degrees` around a ring: T(centre) Ry(angle) T(radius, 0, 0)
// Rz(phase x pi).
glm::mat4 GlowElementTransform(const glm::vec3& centre, float radius, float angle_degrees, float phase);

// Top (colour 1) and bottom (colour 2) of every element, RGBA.
struct GlowGradient {
  glm::vec4 top;
  glm::vec4 bottom;
};

// Appends the eight triangles of a flat square frame (outer half size `half_size`, frame
// width `border`) in the element's x-y plane, transformed to the world, shaded from
// bottom to top.
void AppendGlowEdge(std::vector<float>& positions, std::vector<float>& colours, float half_size,
                    float border, const glm::mat4& transform, const GlowGradient& gradient);

// Appends the frame extruded into a square tube of `length` along the element's own z:
// the face at z = length, the outer and inner walls back to z = 0, all in the element's
// frame (the transform is the element's and is left alone).
void AppendGlowTube(std::vector<float>& positions, std::vector<float>& colours, float half_size,
                    float border, const glm::mat4& transform, float length,
                    const GlowGradient& gradient);

class PzGlowShapes : public Scene {
 public:
  PzGlowShapes();
  ~PzGlowShapes() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override { Reshape2D(width, height); }

  void BuildShapes();
  void AddShape(const glm::vec3& centre, float radius, float phase);
  void AddEdge(float half_size, float border, const glm::mat4& transform);
  void AddEdgeWithProtrusion(float half_size, float border, const glm::mat4& transform, float length);

  const std::vector<float>& Positions() const { return _positions; }
  const std::vector<float>& Colours() const { return _colours; }

 private:
  GlowGradient ReadGradient() const;

  Camera _camera;
  VertexAttributeSet _shapes;
  std::unique_ptr<ShaderProgram> _program;
  std::vector<float> _colours;
  std::vector<float> _positions;
  GlowGradient _gradient{};
};

// The 20 tracks after the "pzgs" prefix, in the order Init opens them.
const std::vector<TrackDefault>& GlowShapesTrackSuffixes();
