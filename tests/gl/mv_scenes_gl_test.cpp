// The music-video scenes drawn on llvmpipe: box grids, glowing rings, the tunnel (with its
// uniforms read back from the program), the caption and the modulator view.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>

#include "mv_scene_fixture.h"
#include "scenes/hypnotunnel/hypnotunnel.h"
#include "scenes/modulators/modulators.h"
#include "scenes/nerithtext/nerithtext.h"
#include "scenes/pzballs/pzballs.h"
#include "scenes/pzboxes/box_grid.h"
#include "scenes/pzglowshapes/pzglowshapes.h"
#include "scenes.h"
#include "scenes/scene_classes.h"
#include "util/fbo/fbo.h"
#include "util/gl_state.h"
#include "util/music/note_data.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

using mvtest::SceneGLTest;

constexpr int kW = 640, kH = 480;

using MvScenesGL = SceneGLTest;

TEST_F(MvScenesGL, BoxGridsDrawTheirPassesAndSafeCounts) {
  // Camera looking at the default 2 x 2 grid from in front.
  const struct {
    bool murrow;
    const char* prefix;
    int passes;
  } cases[] = {{false, "pzbx", 1}, {true, "mfx1", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    MakeMusic(c.prefix, BoxGridTrackSuffixes());
    Load(c.murrow ? CreateMurrow22() : CreatePzBoxes(), kW, kH);
    Key("cameraEyeX", 8), Key("cameraEyeY", 8), Key("cameraEyeZ", 60);
    Key("cameraDstX", 8), Key("cameraDstY", 8), Key("cameraDstZ", 0);
    auto& grid = static_cast<BoxGridScene&>(*scene_);
    DrawFrame(kW, kH);
    EXPECT_EQ(grid.PassesDrawn(), c.passes);
    EXPECT_EQ(grid.VertexCount(), 4u * 24);
    const int lit = LitPixels(8);
    EXPECT_GT(lit, 2000);

    // One box: drawn, finite, with the first setting.
    Key(std::string(c.prefix) + "WidthCount", 1);
    Key(std::string(c.prefix) + "HeightCount", 1);
    DrawFrame(kW, kH);
    ASSERT_EQ(grid.VertexCount(), 24u);
    for (float v : grid.Positions()) ASSERT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(grid.Colours()[0], 0.2f);
    EXPECT_GT(LitPixels(8), 0);

    // No boxes: the empty lists still upload and draw nothing.
    Key(std::string(c.prefix) + "WidthCount", -0.5f);
    DrawFrame(kW, kH);
    EXPECT_EQ(grid.VertexCount(), 0u);
    EXPECT_EQ(LitPixels(0), 0);
    scene_.reset();
    music_.reset();
  }
}

TEST_F(MvScenesGL, MurrowOutlinesAddEdgesThatPzBoxesLacks) {
  // Same grid, same camera: the outline pass adds light along the box edges only.
  long brightness[2] = {};
  for (int murrow = 0; murrow < 2; ++murrow) {
    const char* prefix = murrow ? "mfx1" : "pzbx";
    MakeMusic(prefix, BoxGridTrackSuffixes());
    Load(murrow ? CreateMurrow22() : CreatePzBoxes(), kW, kH);
    Key("cameraEyeZ", 60), Key("cameraEyeX", 8), Key("cameraEyeY", 8);
    Key("cameraDstX", 8), Key("cameraDstY", 8);
    DrawFrame(kW, kH);
    brightness[murrow] = Brightness();
    scene_.reset();
    music_.reset();
  }
  EXPECT_GT(brightness[1], brightness[0] + brightness[0] / 50);
}

TEST_F(MvScenesGL, GlowRingsDrawAndSpin) {
  MakeMusic("pzgs", GlowShapesTrackSuffixes());
  Load(CreatePzGlowShapes(), kW, kH);
  auto& rings = static_cast<PzGlowShapes&>(*scene_);
  DrawFrame(kW, kH);
  EXPECT_EQ(rings.Positions().size(), 4u * 8 * (8 + 24) * 3 * 3);
  const auto still = testsupport::ReadPixels(0, 0, kW, kH);
  EXPECT_GT(LitPixels(), 2000);
  // The shared camera tracks do not move this scene's view.
  Key("cameraEyeX", -40);
  DrawFrame(kW, kH);
  EXPECT_EQ(testsupport::ReadPixels(0, 0, kW, kH), still);
  // Rot turns the squares.
  Key("pzgsRot", 2);
  DrawFrame(kW, kH);
  EXPECT_NE(testsupport::ReadPixels(0, 0, kW, kH), still);
  // Size 0: nothing to see, nothing undefined sent.
  Key("pzgsSize", 0);
  Key("pzgsBorder", 0);
  DrawFrame(kW, kH);
  for (float v : rings.Colours()) ASSERT_TRUE(std::isfinite(v));
}

// Reads a float uniform of the program (1 to 4 components).
std::vector<float> Uniform(const ShaderProgram& p, const char* name, int components) {
  std::vector<float> v(16, -999.0f);
  const GLint location = glGetUniformLocation(static_cast<GLuint>(p.GetProgram()), name);
  EXPECT_GE(location, 0) << name;
  if (location >= 0) glGetUniformfv(static_cast<GLuint>(p.GetProgram()), location, v.data());
  v.resize(static_cast<size_t>(components));
  return v;
}

TEST_F(MvScenesGL, TunnelUniformsCarryTheTracks) {
  MakeMusic("", HypnoTunnelTracks());
  Load(CreateHypnoTunnel(), kW, kH);
  const ShaderProgram& p = *static_cast<HypnoTunnel&>(*scene_).Program();
  DrawFrame(1920, 1080);
  const struct {
    const char* name;
    std::vector<float> want;
  } defaults[] = {
      {"iResolution", {1920, 1080}}, {"iTime", {0}},           {"iNumRings", {10}},
      {"iSpirality", {1, 1, 1, 1}},  {"iRingStrength", {10}},  {"iGlowStrength", {0.01f}},
      {"iShapes", {0, 1, 0}},        {"iColStart", {0.2f, 0.6f, 1}}, {"iColEnd", {0.8f, 0.6f, 0.2f}},
      {"iColMix", {1}},              {"iRingRadius", {1}},     {"iRingDistance", {1}},
      {"iOffset", {0, 0}},           {"iScale", {1, 1}},       {"iRotate", {0, 0}},
  };
  for (const auto& d : defaults) {
    const auto got = Uniform(p, d.name, static_cast<int>(d.want.size()));
    for (size_t i = 0; i < d.want.size(); ++i) EXPECT_NEAR(got[i], d.want[i], 1e-6f) << d.name << "[" << i << "]";
  }
  const auto projection = Uniform(p, "ProjectionMatrix", 16);
  EXPECT_FLOAT_EQ(projection[0], 2.0f);
  EXPECT_FLOAT_EQ(projection[12], -1.0f);

  Key("hypnoTime", 100);
  Key("hypnoRotStart", 180);
  Key("hypnoNumRings", 7.5f);
  Key("hypnoSpirality", 0.25f);
  Key("hypnoSpiral3", 3);
  Key("hypnoGlowStrength", 40);
  DrawFrame(kW, kH);
  EXPECT_NEAR(Uniform(p, "iTime", 1)[0], 1.0f, 1e-6f);
  EXPECT_NEAR(Uniform(p, "iRotate", 2)[0], 3.14159f, 1e-4f);
  EXPECT_FLOAT_EQ(Uniform(p, "iNumRings", 1)[0], 7.5f);
  EXPECT_EQ(Uniform(p, "iSpirality", 4), (std::vector<float>{1, 1, 3, 0.25f}));
  EXPECT_NEAR(Uniform(p, "iGlowStrength", 1)[0], 0.04f, 1e-7f);
  EXPECT_EQ(Uniform(p, "iResolution", 2), (std::vector<float>{640, 480}));
  EXPECT_GT(LitPixels(), kW * kH / 20);
}

TEST_F(MvScenesGL, TunnelMovesWithItsTime) {
  MakeMusic("", HypnoTunnelTracks());
  Load(CreateHypnoTunnel(), kW, kH);
  DrawFrame(kW, kH);
  const auto first = testsupport::ReadPixels(0, 0, kW, kH);
  Key("hypnoTime", 30);
  DrawFrame(kW, kH);
  EXPECT_NE(testsupport::ReadPixels(0, 0, kW, kH), first);
}

TEST_F(MvScenesGL, CaptionLinesFadeOnTheirOwn) {
  MakeMusic("", NerithTextTracks());
  Load(CreateNerithText(), kW, kH);
  Key("textX", 0.1f), Key("textY", 0.6f), Key("textX2", 0.1f), Key("textY2", 0.3f);
  DrawFrame(kW, kH);
  const int both = LitPixels();
  EXPECT_GT(both, 500);
  Key("textFade", 0);
  DrawFrame(kW, kH);
  const int second_only = LitPixels();
  EXPECT_GT(second_only, 200);
  EXPECT_LT(second_only, both);
  Key("textFade2", 0);
  DrawFrame(kW, kH);
  EXPECT_EQ(LitPixels(), 0);
  // The second pair is another text: another picture.
  Key("textFade", 1), Key("textFade2", 1);
  DrawFrame(kW, kH);
  const auto first_pair = testsupport::ReadPixels(0, 0, kW, kH);
  Key("textScene", 0.5f);
  DrawFrame(kW, kH);
  EXPECT_NE(testsupport::ReadPixels(0, 0, kW, kH), first_pair);
}

// Two note tracks: "Kick" with one key pressed on every beat for half a beat, "Keys" with
// three keys.
std::unique_ptr<NoteData> TwoTracks() {
  auto notes = std::make_unique<NoteData>();
  NoteTrack kick;
  kick.name = "Kick";
  NoteKey k;
  k.key = 36;
  for (int b = 0; b < 64; ++b) k.events.insert(k.events.end(), {double(b), -(b + 0.5)});
  kick.keys.push_back(k);
  NoteTrack keys;
  keys.name = "Keys";
  for (int i = 0; i < 3; ++i) {
    NoteKey n;
    n.key = static_cast<uint8_t>(60 + i);
    n.events = {double(i), -(i + 3.0), 8.0 + i, -(12.0 + i)};
    keys.keys.push_back(n);
  }
  notes->tracks.push_back(kick);
  notes->tracks.push_back(keys);
  return notes;
}

TEST_F(MvScenesGL, ModulatorViewDrawsEveryTrackWithoutNaN) {
  MakeMusic("", {});
  music_->note_data = TwoTracks();
  Load(CreateModulators(), kW, kH);
  music_->set_seconds(1.0);  // beat 2 at 120 beats a minute: the left half is unwritten
  DrawFrame(kW, kH);
  const auto& h = static_cast<Modulators&>(*scene_).History();
  ASSERT_EQ(h.Tracks(), 2);
  EXPECT_EQ(h.Keys(1), 3);
  EXPECT_TRUE(std::isnan(h.Sample(0, 0, 511)));
  // Kick row (top half) shows its pulses right of the middle; no NaN area spills over
  // the left.
  const int lit = LitPixels();
  EXPECT_GT(lit, 3000);
  music_->set_seconds(3.0);
  DrawFrame(kW, kH);
  EXPECT_GT(h.Cursor(), 0);
}

TEST_F(MvScenesGL, ModulatorViewWithoutNoteTracksDrawsNothing) {
  MakeMusic("", {});
  music_->note_data = std::make_unique<NoteData>();
  Load(CreateModulators(), kW, kH);
  DrawFrame(kW, kH);
  EXPECT_EQ(static_cast<Modulators&>(*scene_).History().Tracks(), 0);
  EXPECT_EQ(LitPixels(0), 0);
}

TEST_F(MvScenesGL, OscilloscopeAddsItsTraceOverTheLayerBelow) {
  MakeMusic("", {});
  FBO common(kW, kH, 1, 0);
  scene_ = CreateOscilloscope();
  scene_->_music = music_.get();
  scene_->_fbo = &common;
  scene_->Init();
  for (int pass = 0; pass < 2; ++pass) {  // the second frame reuses what the first built
    gl_->Reset(0.2f, 0.2f, 0.2f, 1.0f);   // the layer drawn before it
    scene_->Reshape(kW, kH);
    scene_->Draw();
    GLint bound = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    const auto px = testsupport::ReadPixels(0, 0, kW, kH);
    int unchanged = 0, brighter = 0, darker = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
      const int r = px[i], g = px[i + 1];
      if (std::abs(r - 51) <= 1 && std::abs(g - 51) <= 1) ++unchanged;
      else if (r > 60 || g > 60) ++brighter;
      else ++darker;
    }
    // Silence draws one flat line: a thin band brighter, the rest as it was, nothing darker.
    EXPECT_GT(unchanged, kW * kH * 9 / 10);
    EXPECT_GT(brighter, kW / 2);
    EXPECT_EQ(darker, 0);
  }
}

TEST_F(MvScenesGL, BallsDrawAsOneInstancedGridAndSafelyAsOneOrNone) {
  MakeMusic("pzbl", BallTrackSuffixes());
  Load(CreatePzBalls(), kW, kH);
  auto& balls = static_cast<PzBalls&>(*scene_);
  Key("cameraEyeX", 25), Key("cameraEyeY", 15), Key("cameraEyeZ", 25);
  Key("cameraDstX", 4), Key("cameraDstY", 4), Key("cameraDstZ", 4);
  DrawFrame(kW, kH);
  EXPECT_EQ(balls.Node()->matrices.size(), 125u);
  EXPECT_EQ(balls.BallMaterial()->instance_base_colors.size(), 125u);
  EXPECT_GT(LitPixels(), 5000);

  // Inside a bound framebuffer, as the scene manager draws it into its composition
  // buffer: the renderer's own glow buffers are made and resized there, and the balls
  // must still land in the caller's framebuffer, not in the window's.
  {
    FBO composition(kW, kH, 5, 0);
    for (int pass = 0; pass < 2; ++pass) {
      gl_->Reset(0, 0, 0, 0);
      composition.bind(true);
      ResetGLState();
      scene_->Reshape(kW, kH);
      scene_->Draw();
      GLint bound = 0;
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
      EXPECT_EQ(bound, static_cast<GLint>(composition.framebuffer));
      glBindFramebuffer(GL_READ_FRAMEBUFFER, composition.framebuffer);
      EXPECT_GT(LitPixels(), 5000) << "pass " << pass;
      composition.unbind();
      EXPECT_EQ(LitPixels(0), 0) << "the window got the balls, pass " << pass;
    }
  }

  // One red ball: drawn without instancing, it must still be red, not the material's blue.
  Key("pzblNumX", 1), Key("pzblNumY", 1), Key("pzblNumZ", 1);
  Key("pzblCol1H", 0.0f), Key("pzblCol1A", 1.0f);
  Key("cameraDstX", 0), Key("cameraDstY", 0), Key("cameraDstZ", 0);
  Key("cameraEyeX", 0), Key("cameraEyeY", 0), Key("cameraEyeZ", 6);
  DrawFrame(kW, kH);
  ASSERT_EQ(balls.Node()->matrices.size(), 1u);
  const auto centre = testsupport::ReadPixel(kW / 2, kH / 2);
  EXPECT_GT(centre[0], 60) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
  EXPECT_GT(centre[0], centre[2] + 30) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);

  // No balls: nothing drawn, no empty matrix list handed to the renderer.
  Key("pzblNumY", 0);
  DrawFrame(kW, kH);
  EXPECT_EQ(LitPixels(0), 0);
  Key("pzblNumY", -2);
  DrawFrame(kW, kH);
  EXPECT_EQ(LitPixels(0), 0);
}

}  // namespace
