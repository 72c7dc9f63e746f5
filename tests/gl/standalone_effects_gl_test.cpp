// The stand-alone effects on a real context: the fire's feedback flame rises, the
// particles land where their points are and obey the draw range, the radial blur adds
// rays to what is there, the oscilloscope draws its traces. Pictures are read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "effects/fire.h"
#include "effects/oscilloscope.h"
#include "effects/particles.h"
#include "effects/radialblur.h"
#include "gl/texture_gl_fixture.h"
#include "scenes.h"
#include "support/test_images.h"
#include "system/system_config.h"
#include "util/fbo/fbo.h"
#include "util/gl_resources.h"
#include "util/gl_state.h"
#include "util/music/music.h"
#include "util/texture/texture.h"

namespace {

using Rgba = std::array<int, 4>;

// An RGBA8 target bound for the fixture's lifetime, cleared to a colour.
class Target {
 public:
  Target(int w, int h, float r = 0, float g = 0, float b = 0, float a = 0)
      : fbo(w, h, 5, 0), w_(w), h_(h) {
    glClearColor(r, g, b, a);
    fbo.bind(true);
    glClearColor(0, 0, 0, 0);
  }
  ~Target() { fbo.unbind(); }
  std::vector<uint8_t> Read() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return testsupport::ReadPixels(0, 0, w_, h_);
  }
  Rgba At(const std::vector<uint8_t>& px, int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * w_ + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
  }
  FBO fbo;

 private:
  int w_, h_;
};

class EffectsGL : public texgl::GLFixture {
 protected:
  void SetUp() override {
    texgl::GLFixture::SetUp();
    ResetGLState();
  }
  void TearDown() override {
    glUseProgram(0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1.0f);
    texgl::GLFixture::TearDown();
  }
};

// ---- Fire ----

class FireGL : public EffectsGL {
 protected:
  void SetUp() override {
    EffectsGL::SetUp();
    CopyData("data/effects/firesl/firesl.vert");
    CopyData("data/effects/firesl/firesl.frag");
    // A flame texture of bright and dark streaks.
    testimages::Pixels rgb(64 * 64 * 3);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const uint8_t v = static_cast<uint8_t>(127 + 127 * std::sin(x * 0.6) * std::cos(y * 0.3));
        for (int c = 0; c < 3; ++c) rgb[(y * 64 + x) * 3 + c] = v;
      }
    }
    std::filesystem::create_directories("data/effects/firesl");
    ASSERT_TRUE(testimages::WriteJpeg("data/effects/firesl/flames.jpg", 64, 64, rgb));
  }

  // Mean heat (alpha) of the current picture per band of rows, bottom band first.
  static std::vector<double> HeatBands(const Effects::Fire& fire, int bands) {
    std::vector<float> px(static_cast<size_t>(Effects::Fire::kSize) * Effects::Fire::kSize * 4);
    glBindTexture(GL_TEXTURE_2D, fire.current_texture()->id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, px.data());
    std::vector<double> mean(static_cast<size_t>(bands), 0.0);
    const int rows = Effects::Fire::kSize / bands;
    for (int y = 0; y < Effects::Fire::kSize; ++y) {
      for (int x = 0; x < Effects::Fire::kSize; ++x) {
        const float a = px[(static_cast<size_t>(y) * Effects::Fire::kSize + x) * 4 + 3];
        EXPECT_TRUE(std::isfinite(a));
        if (!std::isfinite(a)) return mean;
        mean[static_cast<size_t>(y / rows)] += a;
      }
    }
    for (double& m : mean) m /= static_cast<double>(rows) * Effects::Fire::kSize;
    return mean;
  }
};

TEST_F(FireGL, FlameRisesFromTheBottomAndCools) {
  Effects::Fire fire(0);
  const std::vector<double> cold = HeatBands(fire, 8);
  for (double h : cold) EXPECT_EQ(h, 0.0);

  const int start = fire.current_target();
  fire.update(0.0);
  EXPECT_NE(fire.current_target(), start);
  fire.update(0.02);
  EXPECT_EQ(fire.current_target(), start);  // two steps go round

  for (int i = 0; i < 120; ++i) fire.update(0.04 + i * 0.02);
  const std::vector<double> bands = HeatBands(fire, 8);
  EXPECT_GT(bands[0], 0.2);          // hot along the bottom
  EXPECT_GT(bands[2], 0.01);         // risen above the seeded rows
  EXPECT_LT(bands[7], 0.01);         // cold at the top
  EXPECT_GT(bands[0], bands[3]);     // cooling on the way up
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FireGL, RenderDrawsTheTintedFlameAndOtherModesStayFinite) {
  Effects::Fire fire(4);
  for (int i = 0; i < 40; ++i) fire.update(i * 0.02);
  fire.color = {1.0f, 0.0f, 0.0f, 1.0f};
  Target target(64, 64);
  fire.render(0.9);
  const auto px = target.Read();
  int lit = 0;
  for (int x = 0; x < 64; ++x) {
    const Rgba p = target.At(px, x, 0);
    lit += p[0] > 20;
    EXPECT_EQ(p[1], 0);  // the colour multiplies the picture
  }
  EXPECT_GT(lit, 16);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  Effects::Fire odd(7);  // no preset: only the common uniforms reach the shader
  for (int i = 0; i < 5; ++i) odd.update(i * 0.02);
  HeatBands(odd, 4);  // every value finite
}

TEST_F(FireGL, APictureFeedsTheFlameAndShinesThrough) {
  // White on the left half, black on the right.
  std::vector<unsigned char> px(32 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) {
      for (int c = 0; c < 4; ++c) px[(y * 32 + x) * 4 + c] = 255;
    }
  }
  Effects::Fire fire(2);
  fire.image = std::make_shared<Texture>("half", px, 4, 32, 32, false, false, GL_LINEAR, GL_LINEAR);
  fire.image_factor = 2.0f;
  for (int i = 0; i < 30; ++i) fire.update(i * 0.02);
  std::vector<float> heat(static_cast<size_t>(Effects::Fire::kSize) * Effects::Fire::kSize * 4);
  glBindTexture(GL_TEXTURE_2D, fire.current_texture()->id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, heat.data());
  auto alpha = [&](int x, int y) { return heat[(static_cast<size_t>(y) * Effects::Fire::kSize + x) * 4 + 3]; };
  EXPECT_GT(alpha(100, 400), 0.5f);   // upper left: heated by the picture
  EXPECT_LT(alpha(400, 400), 0.05f);  // upper right: only the flame, which is low yet

  fire.image_factor = 0.0f;
  fire.image_shinethrough = 1.0f;
  fire.update(1.0);
  glBindTexture(GL_TEXTURE_2D, fire.current_texture()->id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, heat.data());
  const size_t upper_left = (static_cast<size_t>(400) * Effects::Fire::kSize + 100) * 4;
  EXPECT_NEAR(heat[upper_left + 2], 1.0f, 0.01f);  // the white picture over the flame
}

// ---- Particles ----

class ParticlesGL : public EffectsGL {
 protected:
  void SetUp() override {
    EffectsGL::SetUp();
    // A solid white sprite, so a particle lights its whole square.
    std::filesystem::create_directories("data/common/images");
    ASSERT_TRUE(testimages::WritePng(Effects::Particles::kDefaultSprite, 8, 8, 4, 8,
                                     testimages::Solid(8, 8, {255, 255, 255, 255})));
    // Camera: x and y from -1 to 1 across the target, looking down -z.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    EffectsGL::TearDown();
  }

  // Which of the points' pixels (in a 64 x 64 target) are lit.
  static std::vector<bool> Lit(Effects::Particles& p, const std::vector<glm::vec3>& points) {
    Target target(64, 64);
    p.render(0.0);
    const auto px = target.Read();
    std::vector<bool> lit;
    for (const auto& q : points) {
      const int x = static_cast<int>((q.x + 1) * 32), y = static_cast<int>((q.y + 1) * 32);
      lit.push_back(target.At(px, x, y)[1] > 100);
    }
    return lit;
  }
};

TEST_F(ParticlesGL, PointsDrawWhereTheyAreWithinTheRange) {
  const std::vector<glm::vec3> pts = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0},
                                      {0.5f, 0.5f, 0}};
  Effects::Particles p({0.6f, 0.85f, 0.95f}, pts, "");
  p.size = 0.2f;
  EXPECT_EQ(Lit(p, pts), (std::vector<bool>{true, true, true, true}));  // 0, 0: all
  {
    // Nothing between the particles.
    Target target(64, 64);
    p.render(0.0);
    EXPECT_EQ(target.At(target.Read(), 32, 32)[1], 0);
  }
  p.draw_first = 1;
  p.draw_count = 2;
  EXPECT_EQ(Lit(p, pts), (std::vector<bool>{false, true, true, false}));
  p.draw_count = 99;
  EXPECT_EQ(Lit(p, pts), (std::vector<bool>{false, true, true, true}));
  p.draw_first = 4;  // at the end
  p.draw_count = 4;
  EXPECT_EQ(Lit(p, pts), (std::vector<bool>{false, false, false, false}));
  p.draw_first = 9;
  p.draw_count = 1;
  EXPECT_EQ(Lit(p, pts), (std::vector<bool>{false, false, false, false}));

  // The model matrix moves every particle; alphas dim them one by one.
  p.draw_first = p.draw_count = 0;
  p.model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.5f, 0.0f));
  p.alphas = {1.0f, 0.0f, 1.0f, 1.0f};
  const std::vector<glm::vec3> moved = {{-0.5f, 0.0f, 0}, {0.5f, 0.0f, 0}};
  EXPECT_EQ(Lit(p, moved), (std::vector<bool>{true, false}));

  p.alphas = {1.0f};
  EXPECT_EQ(FatalMessage([&] { p.render(0.0); }),
            "Particle alphas specified, but does not match particles size (1 vs 4)");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticlesGL, DepthSortDrawsFarthestFirstAndKeepsEachAlphaWithItsParticle) {
  // Left: a near faint particle in front of a far one; right: a far one alone. With the
  // depth test on, the far left one only shows when it is drawn before the near one, and
  // each spot's brightness tells which alpha it got.
  const std::vector<glm::vec3> pts = {{-0.5f, 0, 1.0f}, {0.5f, 0, -1.0f}, {-0.5f, 0, -1.0f}};
  Effects::Particles p({1, 1, 1}, pts, "");
  p.size = 0.2f;
  p.alphas = {0.2f, 0.6f, 0.4f};
  p.depth_sort = true;
  Target target(64, 64);
  p.render(0.0);
  const auto px = target.Read();
  EXPECT_NEAR(target.At(px, 16, 32)[0], 153, 3);  // 0.4 + 0.2
  EXPECT_NEAR(target.At(px, 48, 32)[0], 153, 3);  // 0.6
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(ParticlesGL, EmptySetDrawsNothingAndTheBufferGoesWithTheEffect) {
  GLuint buffer = 0;
  {
    Effects::Particles p({1, 1, 1}, {}, "");
    Target target(16, 16);
    p.render(0.0);
    const auto px = target.Read();
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], 0);
    buffer = p.buffer();
    EXPECT_TRUE(glIsBuffer(buffer));
  }
  EXPECT_FALSE(glIsBuffer(buffer));
}

// ---- RadialBlur ----

TEST_F(EffectsGL, RadialBlurAddsRaysFromTheOrigin) {
  CopyData("data/effects/radialblur/radialblur.vert");
  CopyData("data/effects/radialblur/radialblur_origin.frag");
  CopyData("data/effects/radialblur/radialblur_origin_iterations.frag");
  Effects::RadialBlur blur;
  EXPECT_EQ(blur.params, glm::vec4(0.5f, 0.5f, 0.9f, 100.0f));
  try {
    blur.render(0.0);
    ADD_FAILURE() << "no error without a texture";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Trying to radialblur without setting texture");
  }

  // A white square in the middle of 64 x 64.
  std::vector<unsigned char> px(64 * 64 * 4, 0);
  for (int y = 24; y < 40; ++y) {
    for (int x = 24; x < 40; ++x) {
      for (int c = 0; c < 4; ++c) px[(y * 64 + x) * 4 + c] = 255;
    }
  }
  blur.texture = std::make_shared<Texture>("square", px, 4, 64, 64, false, false, GL_LINEAR,
                                           GL_LINEAR);
  blur.params = {0.5f, 0.5f, 0.6f, 100.0f};
  blur.color = {1.0f, 0.5f, 0.0f, 1.0f};
  auto run = [&] {
    Target target(64, 64, 0.2f, 0.2f, 0.2f, 1.0f);
    blur.render(0.0);
    return target.Read();
  };
  Target probe(1, 1);  // only for At()
  const auto rays = run();
  auto at = [&](const std::vector<uint8_t>& p, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 64 + x) * 4;
    return Rgba{p[i], p[i + 1], p[i + 2], p[i + 3]};
  };
  EXPECT_GE(at(rays, 32, 32)[0], 250);             // the square itself, added in full
  EXPECT_NEAR(at(rays, 32, 32)[1], 51 + 128, 3);   // tinted by the colour
  EXPECT_NEAR(at(rays, 32, 32)[2], 51, 2);         // blue not added: over 0.2 grey
  // Rays outward of the square: with step 0.6 a texel sees back to 0.6 of its distance
  // from the centre, so the light reaches up to 0.125 / 0.6 of the width from it.
  EXPECT_GT(at(rays, 41, 32)[0], 51 + 30);
  EXPECT_GT(at(rays, 41, 41)[0], 51 + 30);
  EXPECT_NEAR(at(rays, 50, 32)[0], 51, 2);
  EXPECT_NEAR(at(rays, 63, 10)[0], 51, 2);         // off every ray: the grey stays
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ONE);

  blur.SetIterations(12.7f);
  EXPECT_TRUE(blur.iterations_mode());
  EXPECT_EQ(blur.params.w, 12.0f);
  const auto iterated = run();
  EXPECT_GT(at(iterated, 41, 32)[0], 51 + 30);
  EXPECT_NEAR(at(iterated, 63, 10)[0], 51, 2);
  blur.SetIterations(-3.0f);
  EXPECT_EQ(blur.params.w, 0.0f);
  blur.SetIterations(std::nanf(""));
  EXPECT_EQ(blur.params.w, 0.0f);
}

// ---- Oscilloscope ----

TEST_F(EffectsGL, OscilloscopeDrawsAFlatTraceForSilence) {
  CreateSystemConfig(8, DataFileModeLoose);
  Config().musicFile.clear();  // the silent clock: the buffers keep their zeros
  auto music = std::make_unique<Music>();
  Effects::Oscilloscope scope(music.get());
  Target target(64, 64, 0.5f, 0.5f, 0.5f, 1.0f);
  scope.render(0.0);
  ASSERT_EQ(scope.colors.size(), 1u);
  EXPECT_EQ(scope.colors[0], glm::vec4(1, 1, 0, 1));
  EXPECT_EQ(scope.sample_counts[0], 1024);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 2.0f);
  scope.render(0.0);
  EXPECT_EQ(scope.colors.size(), 1u);  // no second default channel

  auto yellow_rows = [&](const std::vector<uint8_t>& px, int x) {
    std::vector<int> rows;
    for (int y = 0; y < 64; ++y) {
      const Rgba p = target.At(px, x, y);
      if (p[0] > 200 && p[1] > 200 && p[2] < 50) rows.push_back(y);
    }
    return rows;
  };
  const auto px = target.Read();
  EXPECT_EQ(target.At(px, 5, 5), (Rgba{0, 0, 0, 0}));  // cleared, not the grey
  for (int x : {1, 20, 40, 62}) {
    const auto rows = yellow_rows(px, x);
    ASSERT_FALSE(rows.empty()) << x;
    EXPECT_GE(rows.front(), 31);
    EXPECT_LE(rows.back(), 33);
  }

  // A second channel with an offset draws its own colour higher up.
  scope.addChannel({0, 1, 1, 1});
  scope.offsets[1] = 0.5f;
  scope.render(0.0);
  const auto two = target.Read();
  EXPECT_FALSE(yellow_rows(two, 30).empty());
  int cyan = 0;
  for (int y = 45; y < 51; ++y) {
    const Rgba p = target.At(two, 30, y);
    cyan += p[0] < 50 && p[1] > 200 && p[2] > 200;
  }
  EXPECT_GT(cyan, 0);
  music.reset();
}

TEST_F(EffectsGL, SharedProgramsAreReleasedBeforeTheContextGoes) {
  // The process-wide programs and vertex sets of the effects register for release.
  CreateSystemConfig(8, DataFileModeLoose);
  Config().musicFile.clear();
  auto music = std::make_unique<Music>();
  ReleaseSharedGLResources();
  const size_t before = SharedGLResourceCount();
  {
    Target target(8, 8);
    Effects::Oscilloscope scope(music.get());
    scope.render(0.0);
  }
  EXPECT_GT(SharedGLResourceCount(), before);
  ReleaseSharedGLResources();
  EXPECT_EQ(SharedGLResourceCount(), 0u);
  music.reset();
}

}  // namespace
