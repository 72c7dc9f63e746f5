// Each post-processing pass over a known picture, drawn as the frame pipeline draws it:
// apply, then the input's colour texture on unit 0 through DrawQuad into a target
// buffer, read back. One row per effect; the tracks and parameter plumbing alongside.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "effects/postproc.h"
#include "gl/texture_gl_fixture.h"
#include "scenes.h"
#include "system/system_config.h"
#include "util/easydraw/easydraw.h"
#include "util/fbo/fbo.h"
#include "util/gl_state.h"
#include "util/music/music.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

// The picture, both framebuffers and every pass use this 160 by 80 size, so the pixel checks below
// index the same grid the effects draw into.
constexpr int kW = 160;
constexpr int kH = 80;

// RGBA8, bottom row first, as GL reads and uploads it.
struct Image {
  std::vector<uint8_t> px;
  // Rows are stored bottom first, so y counts up from the bottom edge; x must lie in 0..kW-1 and y
  // in 0..kH-1, since px is indexed without checks.
  const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * kW + x) * 4]; }
  int r(int x, int y) const { return at(x, y)[0]; }
  int g(int x, int y) const { return at(x, y)[1]; }
  int b(int x, int y) const { return at(x, y)[2]; }
};

// Red grows to the right, green upwards, blue is an 8-pixel checkerboard.
Image TestPicture() {
  Image img;
  img.px.resize(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &img.px[(static_cast<size_t>(y) * kW + x) * 4];
      // Red spans 0 to 255 across the width: x 0 gives 0, x 80 gives round(128.3) = 128, x 159
      // gives 255.
      p[0] = static_cast<uint8_t>(std::lround(x * 255.0 / (kW - 1)));
      // Green spans 0 to 255 from the bottom row to the top row; y 40 gives round(129.1) = 129.
      p[1] = static_cast<uint8_t>(std::lround(y * 255.0 / (kH - 1)));
      // The cell index is x/8 plus y/8, and its parity picks the blue: (0,0) is 40, (8,0) is 200.
      // There are 20 by 10 cells, half of each kind, so blue has mean 120 and standard deviation
      // 80.
      p[2] = ((x / 8 + y / 8) & 1) ? 200 : 40;
      p[3] = 255;
    }
  }
  return img;
}

// Largest difference of any colour channel.
int MaxDiff(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    // Alpha is skipped because every pass is checked on colour only.
    if (i % 4 == 3) continue;
    worst = std::max(worst, std::abs(int(a.px[i]) - int(b.px[i])));
  }
  return worst;
}

double MeanDiff(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    if (i % 4 != 3) sum += std::abs(int(a.px[i]) - int(b.px[i]));
  }
  // Divides by the number of colour values, which is three per pixel: 12800 pixels give 38400.
  return sum / (a.px.size() / 4 * 3);
}

double StdDev(const Image& img, int channel) {
  double sum = 0, sq = 0;
  const size_t n = img.px.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    const double v = img.px[i * 4 + channel];
    sum += v;
    sq += v * v;
  }
  const double mean = sum / n;
  // Uses mean of squares minus squared mean; the clamp at zero keeps rounding from giving the
  // square root a tiny negative value on a flat channel.
  return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

class PostProcGL : public texgl::GLFixture {
 protected:
  void SetUp() override {
    texgl::GLFixture::SetUp();
    namespace fs = std::filesystem;
    // Every regular file under the post-processing data folder goes to CopyData by its path
    // relative to the source root, before the effects are created.
    for (const auto& entry : fs::recursive_directory_iterator(
             fs::path(OXTRELLE_SOURCE_DIR) / "data/effects/postproc")) {
      if (entry.is_regular_file()) {
        CopyData(fs::relative(entry.path(), OXTRELLE_SOURCE_DIR).string());
      }
    }
    effects_ = Effects::CreatePostProcEffects();
    source_ = std::make_unique<FBO>(kW, kH, 5, 0);
    target_ = std::make_unique<FBO>(kW, kH, 5, 0);
    input_ = TestPicture();
    // The test picture goes into the first colour texture of source_; unpack alignment 1 matches
    // the tightly packed rows of px.
    glBindTexture(GL_TEXTURE_2D, source_->textures.at(0)->id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, input_.px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void TearDown() override {
    // The program is unbound and the effects and framebuffers are destroyed before
    // GLFixture::TearDown runs.
    glUseProgram(0);
    effects_.clear();
    source_.reset();
    target_.reset();
    texgl::GLFixture::TearDown();
  }

  Effects::PostProc& Effect(const std::string& name) {
    for (auto& e : effects_) {
      // Linear search by name; an unknown name throws, which fails the row that asked for it.
      if (e->name() == name) return *e;
    }
    throw std::runtime_error("no effect " + name);
  }

  // Sets the named parameters (the rest keep their current values) and runs the pass.
  Image Run(const std::string& name, const std::vector<std::pair<std::string, float>>& params,
            double beat = 0.0) {
    Effects::PostProc& effect = Effect(name);
    for (const auto& [word, value] : params) {
      const auto& names = effect.param_names();
      // Parameter names carry the effect name as a prefix: Run("Blur", {{"Scale", ...}}) looks for
      // "BlurScale". Values set here stay on the effect, so each later Run of the same effect
      // starts from them.
      const auto it = std::find(names.begin(), names.end(), name + word);
      if (it == names.end()) throw std::runtime_error("no parameter " + name + word);
      effect.setParam(static_cast<int>(it - names.begin()), value);
    }
    ResetGLState();
    // prepare receives the source framebuffer whose colour texture holds the picture; apply then
    // sets the effect up for the same beat.
    effect.prepare(kW, kH, beat, source_.get());
    effect.apply(kW, kH, beat);
    target_->bind(true);
    // Depth test is off only while the quad is drawn, and the pushed attribute restores it
    // afterwards.
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source_->textures.at(0)->id);
    // The quad carries the source texture through whatever program apply left current; the second
    // test expects that program to be the effect's own.
    DrawQuad(0, 0, 1, 1);
    glPopAttrib();
    Image out;
    // Read back from the target's first colour attachment, bottom row first like Image.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    out.px = testsupport::ReadPixels(0, 0, kW, kH);
    target_->unbind();
    return out;
  }

  std::vector<std::unique_ptr<Effects::PostProc>> effects_;
  std::unique_ptr<FBO> source_, target_;
  Image input_;
};

TEST_F(PostProcGL, EachEffectChangesThePictureAsItsParametersSay) {
  const Image& in = input_;
  struct Row {
    // Each check runs its effect one or more times and asserts on the pictures it gets back.
    const char* effect;
    std::function<void()> check;
  };
  const Row rows[] = {
      {"Dither",
       [&] {
         // Many blocks: four levels per channel, close to the picture on average.
         const Image fine = Run("Dither", {{"Factor", 0.0f}});
         for (size_t i = 0; i < fine.px.size(); ++i) {
           if (i % 4 == 3) continue;
           const int v = fine.px[i];
           ASSERT_TRUE(v <= 1 || std::abs(v - 85) <= 1 || std::abs(v - 170) <= 1 || v >= 254)
               << "value " << v << " at " << i;
         }
         EXPECT_LT(MeanDiff(fine, in), 45.0);
         // Factor 1: fewer than one block across 160 pixels, so one colour everywhere.
         const Image coarse = Run("Dither", {{"Factor", 1.0f}});
         for (int y = 0; y < kH; y += 7) {
           for (int x = 0; x < kW; x += 5) {
             ASSERT_EQ(coarse.r(x, y), coarse.r(0, 0));
             ASSERT_EQ(coarse.b(x, y), coarse.b(0, 0));
           }
         }
         // Factor 0.5: blocks of about 5.3 pixels; neighbours inside a block agree.
         const Image mid = Run("Dither", {{"Factor", 0.5f}});
         // Pixels (0,0) and (4,4) fall inside the same block of about 5.3 pixels.
         EXPECT_EQ(mid.r(0, 0), mid.r(4, 4));
         EXPECT_NE(MaxDiff(mid, fine), 0);
       }},
      {"Fade",
       [&] {
         const Image white = Run("Fade", {{"Value", 0.3f}});
         const Image black = Run("Fade", {{"Value", -0.3f}});
         const Image none = Run("Fade", {{"Value", 0.0f}});
         EXPECT_LE(MaxDiff(none, in), 1);
         for (int y = 0; y < kH; y += 9) {
           for (int x = 0; x < kW; x += 11) {
             // Positive values mix towards white: a red of 100 at 0.3 gives 100 + 155 × 0.3 =
             // 146.5.
             EXPECT_NEAR(white.r(x, y), in.r(x, y) + (255 - in.r(x, y)) * 0.3, 2);
             EXPECT_NEAR(white.b(x, y), in.b(x, y) + (255 - in.b(x, y)) * 0.3, 2);
             // Negative values scale towards black: a green of 129 at -0.3 gives 90.3.
             EXPECT_NEAR(black.g(x, y), in.g(x, y) * 0.7, 2);
           }
         }
       }},
      {"Blur",
       [&] {
         EXPECT_LE(MaxDiff(Run("Blur", {{"Scale", 0.0f}}), in), 1);
         // 50 x 0.001 of 80 rows: rings 4, 8 and 12 pixels out, wider than a checker cell.
         const Image blurred = Run("Blur", {{"Scale", 50.0f}, {"Iterations", 3.0f}});
         // The input's blue deviation is 80, so the blurred checkerboard must fall below 48.
         EXPECT_LT(StdDev(blurred, 2), 0.6 * StdDev(in, 2));
         // A straight gradient stays as it is under a symmetric blur, away from the edges.
         for (int x = 20; x < kW - 20; x += 10) EXPECT_NEAR(blurred.r(x, 40), in.r(x, 40), 2);
         // More rings blur further.
         const Image one_ring = Run("Blur", {{"Scale", 50.0f}, {"Iterations", 1.0f}});
         // Scale stays 50 from the run before; only the number of rings changes.
         EXPECT_GT(StdDev(one_ring, 2), StdDev(blurred, 2));
       }},
      {"Radblur",
       [&] {
         EXPECT_LE(MaxDiff(Run("Radblur", {{"Strength", 0.0f}}), in), 1);
         const Image r = Run("Radblur", {{"CntrX", 0.5f}, {"CntrY", 0.5f}, {"Step", 0.5f},
                                         {"Strength", 1.0f}});
         // Each texel mixes in colour from nearer the centre: red at the edges moves
         // towards the centre's, the centre itself stays.
         EXPECT_GT(r.r(4, 40), in.r(4, 40) + 20);
         EXPECT_LT(r.r(kW - 5, 40), in.r(kW - 5, 40) - 20);
         EXPECT_NEAR(r.r(80, 40), in.r(80, 40), 2);
         // With the centre on the left edge the left edge keeps its red.
         const Image left = Run("Radblur", {{"CntrX", 0.0f}});
         EXPECT_NEAR(left.r(2, 40), in.r(2, 40), 3);
       }},
      {"Film",
       [&] {
         EXPECT_LE(MaxDiff(Run("Film", {}), in), 1);  // the defaults keep the picture
         // Each run puts the parameter changed by the run before back to its neutral value, so
         // every picture isolates a single setting.
         const Image grey = Run("Film", {{"Color", 0.0f}});
         const Image mono = Run("Film", {{"Color", 1.0f}, {"Monochrome", 1.0f}});
         const Image flat = Run("Film", {{"Monochrome", 0.0f}, {"Contrast", -1.0f}});
         // Brightness 0.2 adds 0.2 × 255 = 51 and clips at 255.
         const Image bright = Run("Film", {{"Contrast", 0.0f}, {"Brightness", 0.2f}});
         const Image lines = Run("Film", {{"Brightness", 0.0f}, {"ScanlineAmount", 1.0f}});
         const Image grain = Run("Film", {{"ScanlineAmount", 0.0f}, {"FilmgrainAmount", 0.5f}});
         for (int y = 0; y < kH; y += 7) {
           for (int x = 0; x < kW; x += 13) {
             EXPECT_NEAR(grey.r(x, y), grey.g(x, y), 1);
             EXPECT_NEAR(grey.g(x, y), grey.b(x, y), 1);
             EXPECT_NEAR(mono.r(x, y), mono.b(x, y), 1);
             EXPECT_NEAR(flat.r(x, y), 128, 1);
             EXPECT_NEAR(bright.g(x, y), std::min(255.0, in.g(x, y) + 51.0), 2);
           }
         }
         for (int x = 0; x < kW; x += 17) {
           // Row 10 is even when counted from the bottom; row 11 keeps the input.
           EXPECT_LE(lines.r(x, 10), 1);  // even rows dark
           EXPECT_NEAR(lines.r(x, 11), in.r(x, 11), 1);
         }
         EXPECT_GT(MeanDiff(grain, in), 10.0);
         // FilmgrainAmount is still 0.5, so the two pictures differ only by the beat.
         const Image later = Run("Film", {}, 1.0);
         EXPECT_GT(MeanDiff(grain, later), 10.0);  // the grain moves with the beat
       }},
      {"Kaleidoscope",
       [&] {
         // Four wedges: mirror-symmetric across both axes through the centre.
         const Image k = Run("Kaleidoscope", {{"Divisions", 4.0f}});
         EXPECT_GT(MeanDiff(k, in), 10.0);
         for (int y = 0; y < kH; y += 5) {
           for (int x = 0; x < kW; x += 7) {
             // Red is compared with the mirrored column kW-1-x, and green with the mirrored row
             // kH-1-y.
             EXPECT_NEAR(k.r(x, y), k.r(kW - 1 - x, y), 3) << x << "," << y;
             EXPECT_NEAR(k.g(x, y), k.g(x, kH - 1 - y), 3) << x << "," << y;
           }
         }
         // Divisions stays 4 from the run before.
         const Image turned = Run("Kaleidoscope", {{"Rotation", 0.7f}});
         EXPECT_GT(MeanDiff(turned, k), 5.0);
       }},
      {"K2",
       [&] {
         // Three wedges: symmetric top to bottom only; Kaleidoscope's settings do not apply.
         Effect("Kaleidoscope").setParam(1, 4.0f);
         const Image k = Run("K2", {{"Divisions", 3.0f}, {"Rotation", 0.0f}});
         int asymmetric = 0;
         for (int y = 0; y < kH; y += 5) {
           for (int x = 0; x < kW; x += 7) {
             EXPECT_NEAR(k.g(x, y), k.g(x, kH - 1 - y), 3) << x << "," << y;
             // Counts sampled points whose red differs from the mirrored column by more than 20;
             // at least 21 must differ.
             asymmetric += std::abs(k.r(x, y) - k.r(kW - 1 - x, y)) > 20;
           }
         }
         EXPECT_GT(asymmetric, 20);
       }},
      {"Lens",
       [&] {
         EXPECT_LE(MaxDiff(Run("Lens", {{"Intensity", 0.0f}}), in), 1);
         const Image flare = Run("Lens", {{"Intensity", 1.0f}});
         for (size_t i = 0; i < flare.px.size(); ++i) {
           if (i % 4 != 3) {
             // A flare may only add light; one step of rounding is allowed.
             ASSERT_GE(int(flare.px[i]) + 1, int(in.px[i]));
           }
         }
         auto gain = [&](int x, int y) {
           return flare.r(x, y) + flare.g(x, y) + flare.b(x, y) - in.r(x, y) - in.g(x, y) -
                  in.b(x, y);
         };
         // The sun sits at (0.25, 0.25) of the picture; far from it, and off the streak and
         // the ghost line, little is added.
         EXPECT_GT(gain(40, 20), 150);
         EXPECT_LT(gain(150, 40), 40);
         const Image moved = Run("Lens", {{"X", 0.75f}, {"Y", 0.75f}});
         // (120, 60) is three quarters of each side, where the moved sun now sits.
         EXPECT_GT(moved.r(120, 60) + moved.g(120, 60) + moved.b(120, 60),
                   in.r(120, 60) + in.g(120, 60) + in.b(120, 60) + 150);
       }},
      {"Subdiv",
       [&] {
         // Defaults: two by two copies of the picture at half size.
         const Image s = Run("Subdiv", {});
         // The loop stays two pixels inside the lower-left copy, away from its edges.
         for (int y = 2; y < kH / 2 - 2; y += 5) {
           for (int x = 2; x < kW / 2 - 2; x += 7) {
             // Each copy pixel samples the input at (2x, 2y). Red varies only along x, so the
             // horizontal pair is averaged; green varies only along y, so the vertical pair is.
             // Blue is exact because 2x and 2x+1 always fall in the same 8-pixel cell.
             const double r = (in.r(2 * x, 2 * y) + in.r(2 * x + 1, 2 * y)) / 2.0;
             const double g = (in.g(2 * x, 2 * y) + in.g(2 * x, 2 * y + 1)) / 2.0;
             EXPECT_NEAR(s.r(x, y), r, 2) << x << "," << y;
             EXPECT_NEAR(s.g(x, y), g, 2) << x << "," << y;
             EXPECT_NEAR(s.b(x, y), in.b(2 * x, 2 * y), 2) << x << "," << y;
             // The upper-right copy matches the lower-left one.
             EXPECT_NEAR(s.r(x + kW / 2, y + kH / 2), s.r(x, y), 2);
           }
         }
         EXPECT_LE(MaxDiff(Run("Subdiv", {{"NX", 1.0f}, {"NY", 1.0f}}), in), 1);
         const Image shifted = Run("Subdiv", {{"OffX", 0.5f}});
         // NX and NY stay 1 from the run before, so the offset moves the picture half a width:
         // expected (128 + 130) / 2 = 129.
         EXPECT_NEAR(shifted.r(0, 40), (in.r(kW / 2, 40) + in.r(kW / 2 + 1, 40)) / 2.0, 2);
         const Image turned = Run("Subdiv", {{"OffX", 0.0f}, {"Rot", 0.5f}});
         EXPECT_GT(MeanDiff(turned, in), 10.0);
       }},
      {"Noise",
       [&] {
         EXPECT_LE(MaxDiff(Run("Noise", {{"Alpha", 0.0f}}), in), 1);
         const Image full = Run("Noise", {{"Alpha", 1.0f}, {"Time", 1.0f}});
         for (int y = 0; y < kH; y += 3) {
           // The noise is grey, so red equals blue everywhere it is sampled.
           for (int x = 0; x < kW; x += 3) ASSERT_EQ(full.r(x, y), full.b(x, y));
         }
         EXPECT_GT(StdDev(full, 0), 50.0);  // uniform noise: about 74
         // Alpha stays 1; only the time changes.
         const Image next = Run("Noise", {{"Time", 2.0f}});
         EXPECT_GT(MeanDiff(full, next), 50.0);
       }},
      {"VHS",
       [&] {
         EXPECT_LE(MaxDiff(Run("VHS", {{"Alpha", 0.0f}, {"BandOn", 1.0f}}), in), 1);
         const Image worn = Run("VHS", {{"Alpha", 1.0f}, {"Time", 3.0f}, {"BandOn", 0.0f}});
         EXPECT_GT(MeanDiff(worn, in), 4.0);
         const Image band = Run("VHS", {{"BandOn", 1.0f}});
         // The band at iTime 3 is centred 3/7 of the way down from the top.
         const int band_row = static_cast<int>((1.0 - 3.0 / 7.0) * kH);
         int changed = 0;
         for (int x = 0; x < kW; ++x) changed += std::abs(band.r(x, band_row) - worn.r(x, band_row)) > 3;
         EXPECT_GT(changed, kW / 4);
         int far_changed = 0;
         // Half the height away wraps to row (45 + 40) % 80 = 5, which must be untouched by the
         // band.
         const int far_row = (band_row + kH / 2) % kH;
         for (int x = 0; x < kW; ++x) far_changed += band.r(x, far_row) != worn.r(x, far_row);
         EXPECT_EQ(far_changed, 0);
       }},
  };
  std::set<std::string> covered;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.effect);
    // The set collects the distinct effect names, so an effect without a row makes the count below
    // fall short.
    covered.insert(row.effect);
    row.check();
    // The GL error flag is checked after every row, so each row must leave it clean.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  EXPECT_EQ(covered.size(), static_cast<size_t>(Effects::kPostProcCount));
}

TEST_F(PostProcGL, EffectsApplyWithoutTouchingBlendOrDepthState) {
  for (auto& effect : effects_) {
    // apply alone, after a reset: it must leave blend off and depth test on, and its own program
    // current.
    ResetGLState();
    effect->apply(kW, kH, 1.0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << effect->name();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << effect->name();
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, effect->shader().GetProgram()) << effect->name();
  }
}

TEST_F(PostProcGL, TracksNamesDefaultsAndSeparateKaleidoscopePasses) {
  // Configuration for production 8 with no music file.
  CreateSystemConfig(8, DataFileModeLoose);
  Config().musicFile.clear();
  auto music = std::make_unique<Music>();
  Effects::OpenPostProcTracks(*music, effects_, false);

  size_t parameters = 0;
  for (size_t i = 0; i < effects_.size(); ++i) {
    // The effects come in the order of PostProcNames, and each has exactly one value per parameter
    // name.
    EXPECT_EQ(effects_[i]->name(), Effects::PostProcNames()[i]);
    EXPECT_EQ(effects_[i]->param_names().size(), effects_[i]->values().size());
    parameters += effects_[i]->values().size();
  }
  EXPECT_EQ(parameters, 44u);
  EXPECT_EQ(effects_[2]->param_names(), (std::vector<std::string>{"BlurScale", "BlurIterations"}));
  // Each effect has an on/off track named "pp" plus its name, and one track per parameter named
  // "pp" plus the parameter name; both are read back here at their opening values.
  const std::pair<const char*, float> tracks[] = {
      {"ppBlur", -1.0f},       {"ppBlurScale", 2.5f},    {"ppBlurIterations", 3.0f},
      {"ppDitherFactor", 0.5f}, {"ppRadblurStep", 0.9f}, {"ppFilmColor", 1.0f},
      {"ppK2Divisions", 7.0f}, {"ppLensH", 0.89f},       {"ppLensAnBright", 1.0f},
      {"ppSubdivRotY", 0.5f},  {"ppVHSBandOn", 0.0f},    {"ppVHS", -1.0f},
  };
  for (const auto& [name, value] : tracks) EXPECT_EQ(music->get_sync_value(name), value) << name;

  // Indices 5 and 6 are Kaleidoscope and K2 in the order checked above.
  Effects::PostProc& k = *effects_[5];
  Effects::PostProc& k2 = *effects_[6];
  // Two programs are built from the same fragment file, and each keeps its own values.
  EXPECT_NE(k.shader().GetProgram(), k2.shader().GetProgram());
  EXPECT_EQ(k.shader().GetFragmentFile(), k2.shader().GetFragmentFile());
  k2.setParam(0, 1.5f);
  EXPECT_EQ(k.values()[0], 0.0f);

  // K2 has two parameters, so index 2 and index -1 are both out of range and produce this message.
  EXPECT_EQ(FatalMessage([&] { k2.setParam(2, 0.0f); }),
            "WARNING: Param index 2 for effect K2 is out of bounds");
  EXPECT_EQ(FatalMessage([&] { k2.setParam(-1, 0.0f); }),
            "WARNING: Param index -1 for effect K2 is out of bounds");
  // The music is destroyed inside the test, before TearDown releases the effects.
  music.reset();
}

}  // namespace
