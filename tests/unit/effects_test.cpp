// The pure parts of the post-processing chain and of the stand-alone effects: the running
// order and buffer sequence of the chain, the uniform maths, the particles' draw range
// and depth order, the oscilloscope trace, the fire presets; and the effect shaders as
// a reference GLSL compiler sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "effects/fire.h"
#include "effects/oscilloscope.h"
#include "effects/particles.h"
#include "effects/postproc.h"
#include "support/test_support.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

using Effects::kWindowTarget;
using Effects::PostProcPass;

constexpr float kOff = -1.0f;

std::vector<float> Orders(std::initializer_list<std::pair<int, float>> active) {
  std::vector<float> v(Effects::kPostProcCount, kOff);
  for (const auto& [index, value] : active) v[static_cast<size_t>(index)] = value;
  return v;
}

TEST(PostProcChain, OrderIsAStableAscendingSortOfTheActiveEffects) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<float> values;
    std::vector<int> order;
  } cases[] = {
      {"all off", Orders({}), {}},
      {"-0.001 is off, 0 is on", Orders({{0, -0.001f}, {3, 0.0f}}), {3}},
      {"-0 counts as 0", Orders({{4, -0.0f}}), {4}},
      {"NaN is off", Orders({{2, nan}, {5, 1.0f}}), {5}},
      {"equal values keep list order (Fade before Blur)", Orders({{2, 1.0f}, {1, 1.0f}}), {1, 2}},
      {"lower value runs first (Blur before Fade)", Orders({{1, 1.0f}, {2, 0.5f}}), {2, 1}},
      {"mixed", Orders({{10, 0.0f}, {0, 3.0f}, {6, 0.0f}, {7, 2.5f}, {5, 3.0f}}), {6, 10, 7, 0, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Effects::OrderActiveEffects(c.values), c.order) << c.what;
  }
}

TEST(PostProcChain, BuffersPingPongAndTheLastPassDrawsOnTheWindow) {
  EXPECT_TRUE(Effects::PlanPostProcChain(Orders({}), 3).empty());
  EXPECT_EQ(Effects::PlanPostProcChain(Orders({{8, 0.0f}}), 3),
            (std::vector<PostProcPass>{{8, 1, kWindowTarget}}));
  EXPECT_EQ(Effects::PlanPostProcChain(Orders({{0, 2.0f}, {1, 1.0f}, {2, 0.0f}}), 3),
            (std::vector<PostProcPass>{{2, 1, 2}, {1, 2, 1}, {0, 1, kWindowTarget}}));
  EXPECT_EQ(Effects::PlanPostProcChain(Orders({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 3),
            (std::vector<PostProcPass>{{0, 1, 2}, {1, 2, 1}, {2, 1, 2}, {3, 2, kWindowTarget}}));
  // Four buffers: 1 -> 2 -> 3 -> 1.
  EXPECT_EQ(Effects::PlanPostProcChain(Orders({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 4),
            (std::vector<PostProcPass>{{0, 1, 2}, {1, 2, 3}, {2, 3, 1}, {3, 1, kWindowTarget}}));
}

TEST(PostProcChain, NamesInListOrder) {
  const auto& names = Effects::PostProcNames();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
            (std::vector<std::string>{"Dither", "Fade", "Blur", "Radblur", "Film", "Kaleidoscope",
                                      "K2", "Lens", "Subdiv", "Noise", "VHS"}));
}

TEST(PostProcUniforms, DitherFadeLensFilm) {
  EXPECT_FLOAT_EQ(Effects::DitherBlockScale(0.0f), 1.0f);
  EXPECT_NEAR(Effects::DitherBlockScale(0.5f), 0.190109375, 1e-6);
  EXPECT_NEAR(Effects::DitherBlockScale(1.0f), 0.003375, 1e-6);
  const glm::vec2 blocks = Effects::DitherBlocks(0.5f, 1920, 822);
  EXPECT_NEAR(blocks.x, 1920 * 0.190109375, 1e-3);
  EXPECT_NEAR(blocks.y, 822 * 0.190109375, 1e-3);

  EXPECT_EQ(Effects::FadeColor(0.3f), glm::vec2(1.0f, 0.3f));
  EXPECT_EQ(Effects::FadeColor(-0.3f), glm::vec2(0.0f, 0.3f));
  EXPECT_EQ(Effects::FadeColor(0.0f), glm::vec2(0.0f, 0.0f));

  const glm::vec3 sun = Effects::LensSunColor(0.89f, 0.29f, 0.8f);
  EXPECT_NEAR(sun.r, 0.858, 1e-3);
  EXPECT_NEAR(sun.g, 0.742, 1e-3);
  EXPECT_NEAR(sun.b, 0.819, 1e-3);

  EXPECT_FLOAT_EQ(Effects::FilmTime(0.0), 999.9953f);
  EXPECT_FLOAT_EQ(Effects::FilmTime(2.5), 2.5f + 999.9953f);
}

TEST(ParticleRange, FirstAndCount) {
  using Effects::ParticleRange;
  const struct {
    uint64_t first, count, n;
    ParticleRange want;
  } cases[] = {
      {0, 0, 10, {0, 10}},   // the default draws everything
      {0, 4, 10, {0, 4}},
      {3, 4, 10, {3, 4}},
      {8, 5, 10, {8, 2}},    // clipped at the end
      {0, 99, 10, {0, 10}},  // more than there are
      {4, 4, 10, {4, 6}},    // first == count: the rest from first
      {10, 3, 10, {0, 0}},   // first at the end: nothing
      {12, 12, 10, {0, 0}},  // first past the end, even with first == count
      {~0ull, 1, 10, {0, 0}},
      {0, 0, 0, {0, 0}},     // no particles
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Effects::ParticleDrawRange(c.first, c.count, c.n), c.want)
        << c.first << " " << c.count << " " << c.n;
  }
}

TEST(ParticleRange, DepthOrderIsFarthestFirstAndStable) {
  EXPECT_EQ(Effects::ParticleDepthOrder({-1.0f, -5.0f, -3.0f, -5.0f}),
            (std::vector<size_t>{1, 3, 2, 0}));
  EXPECT_TRUE(Effects::ParticleDepthOrder({}).empty());
}

TEST(OscilloscopeTrace, PointsFromStereoPairs) {
  std::vector<float> s(4096, 0.0f);
  s[0] = 1.0f;
  s[1] = 1.0f;
  s[2] = -0.5f;
  s[3] = 0.25f;
  const auto p = Effects::OscilloscopeTrace(s, 1024, 0.1f);
  ASSERT_EQ(p.size(), 1024u);  // 512 points
  EXPECT_FLOAT_EQ(p[0], 0.0f);
  EXPECT_FLOAT_EQ(p[1], 1.6f);  // full scale: 1.5 + offset
  EXPECT_FLOAT_EQ(p[2], 2.0f / 1024);
  EXPECT_FLOAT_EQ(p[3], -0.1875f + 0.1f);
  EXPECT_FLOAT_EQ(p[1022], 1022.0f / 1024);
  EXPECT_FLOAT_EQ(p[1023], 0.1f);  // silence: flat at the offset
  // A count beyond the buffer never reads past it.
  EXPECT_EQ(Effects::OscilloscopeTrace(std::vector<float>(5, 0.0f), 1024, 0.0f).size(), 4u);
  EXPECT_TRUE(Effects::OscilloscopeTrace(s, 0, 0.0f).empty());
}

TEST(FirePresets, ModesZeroAndFourAgreeOthersSendNothing) {
  const auto zero = Effects::FireModePreset(0);
  const auto four = Effects::FireModePreset(4);
  ASSERT_TRUE(zero && four);
  EXPECT_EQ(zero->offset, four->offset);
  EXPECT_EQ(zero->flicker, four->flicker);
  EXPECT_EQ(zero->size, 3.0f);
  EXPECT_EQ(zero->samples_multiplier, 1.05f);
  EXPECT_EQ(Effects::FireModePreset(1)->samples_multiplier, 3.005f);
  EXPECT_EQ(Effects::FireModePreset(2)->size, 4.0f);
  EXPECT_EQ(Effects::FireModePreset(3)->flicker, glm::vec2(0.0002f, 0.0025f));
  EXPECT_FALSE(Effects::FireModePreset(7));
  EXPECT_FALSE(Effects::FireModePreset(-1));
}

// Every shader file the effects load, placeholders replaced as ShaderProgram reads them,
// must be valid GLSL for a reference compiler that is not the driver.
TEST(EffectShaders, ValidateWithGlslang) {
  if (!testsupport::HaveProgram("glslangValidator")) GTEST_SKIP() << "glslangValidator missing";
  namespace fs = std::filesystem;
  const fs::path root = fs::path(OXTRELLE_SOURCE_DIR) / "data/effects";
  std::vector<fs::path> files;
  for (const char* folder : {"postproc", "firesl", "radialblur"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (ext == ".vert" || ext == ".frag") files.push_back(entry.path());
    }
  }
  // Ten post-processing pairs, the fire pair and the radial blur's three files.
  EXPECT_EQ(files.size(), 25u);
  testsupport::TempDir dir;
  for (const auto& path : files) {
    const auto source = testsupport::ReadAll(path);
    const auto file = dir / path.filename().string();
    testsupport::WriteAll(file, ReplaceVertexAttribNames(std::string(source.begin(), source.end())));
    const auto result = testsupport::RunCommand("glslangValidator '" + file.string() + "'");
    EXPECT_EQ(result.exit_code, 0) << path << "\n" << result.out;
  }
}

}  // namespace
