// HypnoTunnel: a full-screen tunnel of glowing rings drawn by one fragment shader; the
// scene only feeds its 26 tracks and its size into the shader's uniforms.
#pragma once

#include <memory>
#include <vector>

#include "scenes/scene.h"
#include "util/music/track_table.h"

class ShaderProgram;

class HypnoTunnel : public Scene {
 public:
  HypnoTunnel();
  ~HypnoTunnel() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override { Reshape2D(width, height); }

  const ShaderProgram* Program() const { return _program.get(); }

 private:
  std::unique_ptr<ShaderProgram> _program;
};

// The 26 tracks in the order Init opens them.
const std::vector<TrackDefault>& HypnoTunnelTracks();
