// The glowing caption scene of production 9 from its run tree: the first line's letters
// filled with the material picture, the second line only as a soft glow, each where its
// tracks put it.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "run_tree_scene_fixture.h"
#include "scenes/glowtext/glowtext.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 360;

// Pixels of one half of the picture: lit ones, their mean colour, how many are dim
// (soft edges and seams) and how many are blue (the glow's colour).
struct Half {
  int lit = 0, dim = 0, blue = 0;
  double r = 0, g = 0, b = 0;
};

Half Census(const std::vector<uint8_t>& rgba, bool upper) {
  Half h;
  for (int y = upper ? kHeight / 2 : 0; y < (upper ? kHeight : kHeight / 2); ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
      const int m = std::max({p[0], p[1], p[2]});
      if (m < 24) continue;
      ++h.lit;
      h.dim += m < 120 ? 1 : 0;
      h.blue += (p[2] > p[0] + 60) ? 1 : 0;
      h.r += p[0], h.g += p[1], h.b += p[2];
    }
  }
  if (h.lit) h.r /= h.lit, h.g /= h.lit, h.b /= h.lit;
  return h;
}

class GlowTextGL : public runtreetest::RunTreeSceneGL {
 protected:
  void SetUp() override { EnterRunTree(9, true); }
  void TearDown() override {
    text.reset();
    RunTreeSceneGL::TearDown();
  }
  // White first line high up, blue second line low down, unless the test says otherwise.
  // The tracks are registered as constants before the scene opens them.
  std::vector<uint8_t> Draw(const std::map<std::string, float>& values, bool limit_to_lines = true) {
    std::map<std::string, float> all = {
        {"textScene", 0},       {"textFade", 1},      {"textFade2", 1},     {"textY", 0.6f},
        {"textX", 0.1f},        {"textY2", 0.15f},    {"textX2", 0.1f},     {"textSize", 120},
        {"textScaleX", 1},      {"textColH", 0},      {"textColS", 0},      {"textColL", 1},
        {"text2ColH", 0.6f},    {"text2ColS", 1},     {"text2ColL", 0.5f},  {"textFont", 0},
        {"textFont2", 0},       {"textGlowSamples", 20.9f}, {"textGlowScale", 1}, {"textGlowIntensity", 1}};
    for (const auto& [name, value] : values) all[name] = value;
    text.reset();
    music = std::make_unique<Music>();  // the first registration of a name would stay
    for (const auto& [name, value] : all) music->open_sync_track(name, value, false);
    text = std::make_unique<GlowText>();
    text->_music = music.get();
    text->Init();
    text->limit_to_lines = limit_to_lines;
    testsupport::GLTestContext::Get().Reset();
    text->Reshape(kWidth, kHeight);
    text->Draw();
    glDisable(GL_BLEND);
    glUseProgram(0);
    glFinish();
    return testsupport::ReadPixels(0, 0, kWidth, kHeight);
  }

  std::unique_ptr<GlowText> text;
};

TEST_F(GlowTextGL, FirstLineIsFilledWithTheMaterialAndTheSecondIsOnlyASoftGlow) {
  const auto rgba = Draw({});
  const Half letters = Census(rgba, true);
  const Half glow = Census(rgba, false);
  // White text takes the brass picture's colour, seams and all.
  ASSERT_GT(letters.lit, 2000);
  EXPECT_GT(letters.r, letters.b + 40) << "letters show the material's colour, not the plain white";
  EXPECT_GT(letters.dim, letters.lit / 50) << "the plates' seams run through the letters";
  EXPECT_EQ(letters.blue, 0);
  // The glow line: blue, with a wide soft edge, and nothing of the material.
  ASSERT_GT(glow.lit, 2000);
  EXPECT_GT(glow.blue, glow.lit * 8 / 10);
  EXPECT_GT(glow.dim, glow.lit / 5) << "a glow falls off softly";
}

TEST_F(GlowTextGL, FadesAndFontsFollowTheirTracks) {
  // Large letters, so that filled strokes and outlines differ clearly.
  std::map<std::string, float> big = {{"textFade2", 0}, {"textSize", 300}, {"textScaleX", 0.6f}, {"textY", 0.55f}};
  const auto rgba = Draw(big);
  const Half filled = Census(rgba, true);
  EXPECT_EQ(Census(rgba, false).lit, 0) << "a faded glow line adds nothing";
  // textFont 5 is held to the outline font: thin strokes in place of filled letters.
  big["textFont"] = 5;
  const Half outline = Census(Draw(big), true);
  const int bright_filled = filled.lit - filled.dim, bright_outline = outline.lit - outline.dim;
  EXPECT_GT(outline.lit, 1000);
  EXPECT_LT(bright_outline, bright_filled / 4) << "one-pixel outlines are mostly faint";
  // -3 is held to the filled font.
  big["textFont"] = -3;
  EXPECT_NEAR(Census(Draw(big), true).lit, filled.lit, filled.lit / 20);
}

// The passes are held to rectangles around the printed lines; the picture must be the one
// the whole-viewport passes give, also for lines that are mirrored, outlined, cut by the
// edge of the picture or glowing far.
TEST_F(GlowTextGL, PassesHeldToTheLinesGiveTheWholeViewportsPicture) {
  const std::map<std::string, float> cases[] = {
      {},
      {{"textScene", 2}, {"textScaleX", -1}, {"textX", 0.9f}, {"textX2", 0.95f}},
      {{"textFont", 1}, {"textFont2", 1}, {"textSize", 300}, {"textScaleX", 0.4f}},
      {{"textY", 0.95f}, {"textY2", -0.1f}, {"textX2", 0.7f}, {"textGlowScale", 4}, {"textGlowSamples", 64}},
      {{"textGlowSamples", 1}, {"textGlowScale", 2.5f}, {"textGlowIntensity", 3}},
      {{"textGlowScale", 0}, {"textFade", 0}},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    const auto whole = Draw(cases[c], false);
    const auto held = Draw(cases[c], true);
    ASSERT_EQ(whole.size(), held.size());
    long lit = 0, differing = 0;
    for (size_t i = 0; i < whole.size(); i += 4) {
      lit += std::max({whole[i], whole[i + 1], whole[i + 2]}) > 0 ? 1 : 0;
      // Alpha is not part of the picture: the glow sets it wherever its coarse test sees light.
      differing += (whole[i] != held[i] || whole[i + 1] != held[i + 1] || whole[i + 2] != held[i + 2]) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "case " << c;
    if (c + 1 < std::size(cases)) {
      EXPECT_GT(lit, 1000) << "case " << c << " shows its lines";
    }
  }
}

TEST_F(GlowTextGL, OnlyTwoLinesExist) {
  Draw({});
  try {
    text->DrawCaption(3);
    FAIL() << "line 3 drawn";
  } catch (const FatalException& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid text id 3"), std::string::npos) << e.what();
  }
}

}  // namespace
