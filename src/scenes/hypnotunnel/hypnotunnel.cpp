/*
 * Draws a full-screen quad through one fragment shader and feeds it sync-track values as uniforms
 * each frame. Init compiles the program and opens the 26 tracks with their defaults; Draw must
 * come after it, since it uses the program and reads those tracks by name. A few tracks are
 * rescaled on the way: time and glow are shrunk, rotations go from degrees to radians, and several
 * tracks are packed into one vector uniform.
 */
#include "scenes/hypnotunnel/hypnotunnel.h"

#include <GL/glew.h>

#include "scenes/scene_classes.h"
#include "util/easydraw/easydraw.h"
#include "util/music/music.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {
// Degrees times this give radians: 90 gives about 1.5708.
constexpr float kDegreesToRadians = 0.017453294f;
}

const std::vector<TrackDefault>& HypnoTunnelTracks() {
  // Built on the first call and kept, so the returned reference stays valid; the number after each
  // name is the default.
  static const std::vector<TrackDefault> table = {
      {"hypnoTime", 0.0f},        {"hypnoPosX", 0.0f},         {"hypnoPosY", 0.0f},
      {"hypnoScaleX", 1.0f},      {"hypnoScaleY", 1.0f},       {"hypnoNumRings", 10.0f},
      {"hypnoRingRadius", 1.0f},  {"hypnoRingDistance", 1.0f}, {"hypnoRingStrength", 10.0f},
      {"hypnoGlowStrength", 10.0f}, {"hypnoSpirality", 1.0f},  {"hypnoSpiral1", 1.0f},
      {"hypnoSpiral2", 1.0f},     {"hypnoSpiral3", 1.0f},      {"hypnoColStartR", 0.2f},
      {"hypnoColStartG", 0.6f},   {"hypnoColStartB", 1.0f},    {"hypnoColEndR", 0.8f},
      {"hypnoColEndG", 0.6f},     {"hypnoColEndB", 0.2f},      {"hypnoColMix", 1.0f},
      {"hypnoShape1", 0.0f},      {"hypnoShape2", 1.0f},       {"hypnoShapeMix", 0.0f},
      {"hypnoRotStart", 0.0f},    {"hypnoRotEnd", 0.0f}};
  return table;
}

HypnoTunnel::HypnoTunnel() = default;
HypnoTunnel::~HypnoTunnel() = default;

void HypnoTunnel::Init() {
  _program = std::make_unique<ShaderProgram>("data/scenes/shadertoy/simple.vert",
                                             "data/scenes/hypnotunnel/hypnotunnel.frag");
  // Opening the table registers every track before Draw reads them by name.
  OpenTrackTable(*_music, "", HypnoTunnelTracks());
}

void HypnoTunnel::Draw() {
  // Blending by source alpha lets the shader's alpha fade the tunnel over what was drawn before;
  // depth testing is off so the quad is never rejected.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);

  const Music& m = *_music;
  auto v = [&m](const char* name) { return m.get_sync_value(name); };
  const ShaderProgram& p = *_program;
  p.Use();
  p.SetUniformVec2("iResolution", static_cast<float>(_width), static_cast<float>(_height));
  // Track time is scaled by 0.01: a track value of 250 reaches the shader as 2.5.
  p.SetUniformFloat("iTime", v("hypnoTime") * 0.01f);
  p.SetUniformFloat("iNumRings", v("hypnoNumRings"));
  {
    const float x = v("hypnoSpiral1"), y = v("hypnoSpiral2"), z = v("hypnoSpiral3");
    // The three spiral tracks go in x, y and z, and the spirality amount in w.
    p.SetUniformVec4("iSpirality", x, y, z, v("hypnoSpirality"));
  }
  p.SetUniformFloat("iRingStrength", v("hypnoRingStrength"));
  // Glow is scaled by 0.001, so the default of 10 arrives as 0.01.
  p.SetUniformFloat("iGlowStrength", v("hypnoGlowStrength") * 0.001f);
  {
    const float a = v("hypnoShape1"), b = v("hypnoShape2");
    // Both shapes and the mix between them travel as one vector.
    p.SetUniformVec3("iShapes", a, b, v("hypnoShapeMix"));
  }
  {
    const float r = v("hypnoColStartR"), g = v("hypnoColStartG");
    p.SetUniformVec3("iColStart", r, g, v("hypnoColStartB"));
  }
  {
    const float r = v("hypnoColEndR"), g = v("hypnoColEndG");
    p.SetUniformVec3("iColEnd", r, g, v("hypnoColEndB"));
  }
  p.SetUniformFloat("iColMix", v("hypnoColMix"));
  p.SetUniformFloat("iRingRadius", v("hypnoRingRadius"));
  p.SetUniformFloat("iRingDistance", v("hypnoRingDistance"));
  {
    const float x = v("hypnoPosX");
    p.SetUniformVec2("iOffset", x, v("hypnoPosY"));
  }
  {
    const float x = v("hypnoScaleX");
    p.SetUniformVec2("iScale", x, v("hypnoScaleY"));
  }
  {
    const float start = v("hypnoRotStart") * kDegreesToRadians;
    // Start and end rotations go in together as one vector, in radians.
    p.SetUniformVec2("iRotate", start, v("hypnoRotEnd") * kDegreesToRadians);
  }
  p.SetUniformMat4("ProjectionMatrix", UnitSquareProjection().data());

  DrawFullScreenQuad();
}

std::unique_ptr<Scene> CreateHypnoTunnel() { return std::make_unique<HypnoTunnel>(); }
