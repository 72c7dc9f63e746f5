// The progress-bar and glow loading screens, read back from the window.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/gl_resources.h"
#include "util/texture/texture.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kBarRow = 172;  // 0.36 of the height: the middle of the bar

// Red channel of one row of the back buffer.
std::vector<int> RowReds(int y) {
  const auto row = testsupport::ReadPixels(0, y, kW, 1);
  std::vector<int> reds(kW);
  for (int x = 0; x < kW; ++x) reds[x] = row[x * 4];
  return reds;
}

// The first unlit pixel right of the bar's left edge: where the fill ends.
int FillEnd(const std::vector<int>& reds) {
  int x = 179;  // the first pixel of the bar's inside
  while (x < kW && reds[x] > 0) ++x;
  return x;
}

// Sum of the red channel over the whole window, and the number of pixels above half.
struct Brightness {
  double sum = 0;
  int bright = 0;
};
Brightness MeasureFrame() {
  const auto pixels = testsupport::ReadPixels(0, 0, kW, kH);
  Brightness b;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    b.sum += pixels[i];
    b.bright += pixels[i] > 128 ? 1 : 0;
  }
  return b;
}

// A window-sized colour target bound for drawing and reading, so that a frame that
// UpdateLoadingScreen presents can still be read after its buffer swap.
class OffscreenTarget {
 public:
  OffscreenTarget() {
    glGenRenderbuffers(1, &_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, _colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
    glGenFramebuffers(1, &_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  }
  ~OffscreenTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &_framebuffer);
    glDeleteRenderbuffers(1, &_colour);
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
  bool complete() const {
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

 private:
  GLuint _colour = 0, _framebuffer = 0;
};

class LoadingScreenGL : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    testsupport::GLTestContext::Get().Reset(0.3f, 0.6f, 0.9f, 1.0f);
    ResetDataFileService();
    CreateSystemConfig(8, DataFileModeLoose);
    SetLoadingScreenWindow(kW, kH, static_cast<float>(kW) / kH);
    glViewport(0, 0, kW, kH);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    ClearLoadingImage();
    glUseProgram(0);
    glDisable(GL_BLEND);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ResetDataFileService();
    testsupport::GLTestContext::Get().Reset();
  }
  // A pack of `total` entries of which `used` have been loaded.
  static void FakePack(int used, int total) {
    ResetDataFileService();
    SetDataFileMode(DataFileModeRead);
    for (int i = 0; i < total; ++i) {
      AddDataFileEntry(DataFileEntry{"data/f" + std::to_string(i), {}, i < used});
    }
  }
  testsupport::TempDir dir{true};
  testsupport::ThrowOnFatal fatal;
};

}  // namespace

TEST_F(LoadingScreenGL, BarFillFollowsTheProgress) {
  struct Case {
    int progress, total;
    float fraction;
  } cases[] = {{0, 100, 0.0f},   {25, 100, 0.25f}, {50, 100, 0.5f}, {3, 4, 0.75f},
               {100, 100, 1.0f}, {0, 0, 0.0f},     {7, 0, 0.0f}};
  for (const Case& c : cases) {
    DrawProgressBarLoadingScreen(1.0f, c.progress, c.total);
    const std::vector<int> reds = RowReds(kBarRow);
    const std::string label = std::to_string(c.progress) + "/" + std::to_string(c.total);
    // The frame's left and right edges are always there, in 0.75 grey.
    EXPECT_NEAR(reds[178], 191, 2) << label;
    EXPECT_NEAR(reds[461], 191, 2) << label;
    EXPECT_EQ(reds[100], 0) << label;
    const float expected_end = (0.28f + 0.44f * c.fraction) * kW;
    if (c.fraction == 0.0f) {
      EXPECT_EQ(reds[180], 0) << label << ": the bar should be empty";
      EXPECT_EQ(reds[320], 0) << label;
    } else if (c.fraction < 1.0f) {
      EXPECT_NEAR(FillEnd(reds), expected_end, 1.0f) << label;
      EXPECT_NEAR(reds[180], 191, 2) << label;
    } else {
      EXPECT_EQ(FillEnd(reds), 462) << label << ": full up to the right edge";
    }
  }
}

TEST_F(LoadingScreenGL, FadeDarkensOnlyPastHalfAndTheImageIsDrawn) {
  std::vector<unsigned char> blue(4 * 4 * 3, 0);
  for (size_t i = 2; i < blue.size(); i += 3) blue[i] = 255;
  SetLoadingImage(std::make_shared<Texture>("blue", blue, 3, 4, 4, false, false, GL_NEAREST,
                                            GL_NEAREST));
  DrawProgressBarLoadingScreen(0.5f, 50, 100);  // half is not past half: full brightness
  const size_t with_image = SharedGLResourceCount();
  EXPECT_NEAR(RowReds(kBarRow)[178], 191, 2);
  auto centre = testsupport::ReadPixel(kW / 2, kH / 2);
  EXPECT_EQ(centre[2], 255);
  EXPECT_EQ(centre[0], 0);

  DrawProgressBarLoadingScreen(0.5f, 51, 100);
  EXPECT_NEAR(RowReds(kBarRow)[178], 96, 2);
  centre = testsupport::ReadPixel(kW / 2, kH / 2);
  EXPECT_NEAR(centre[2], 128, 2);
  // Outside the image's quad (0.25 to 0.75) the screen is cleared.
  EXPECT_EQ(testsupport::ReadPixel(kW / 8, kH - 10)[2], 0);

  ClearLoadingImage();
  EXPECT_EQ(LoadingImage(), nullptr);
  EXPECT_EQ(SharedGLResourceCount(), with_image - 1);
  DrawProgressBarLoadingScreen(0.5f, 51, 100);
  EXPECT_EQ(testsupport::ReadPixel(kW / 2, kH / 2)[2], 0);
}

TEST_F(LoadingScreenGL, GlowGrowsWithProgressAndFades) {
  Brightness previous;
  for (int progress : {10, 40, 100}) {
    DrawCirclesLoadingScreen(1.0f, progress, 100);
    const Brightness now = MeasureFrame();
    EXPECT_GT(now.sum, previous.sum * 1.2) << progress;
    EXPECT_GT(now.bright, previous.bright) << progress;
    previous = now;
  }
  // Brightest near (0.1, 0.1) of the viewport, dark in the far corner.
  DrawCirclesLoadingScreen(1.0f, 100, 100);
  const int near_centre = testsupport::ReadPixel(kW / 10 + 25, kH / 10)[0];
  EXPECT_GT(near_centre, 200);
  EXPECT_LT(testsupport::ReadPixel(kW - 1, kH - 1)[0], near_centre / 4);

  DrawCirclesLoadingScreen(0.5f, 100, 100);
  EXPECT_LT(MeasureFrame().sum, previous.sum * 0.8);

  // Nothing of nothing is progress 0: no glow at all, and no division by zero.
  DrawCirclesLoadingScreen(1.0f, 0, 0);
  EXPECT_EQ(MeasureFrame().sum, 0.0);
}

TEST_F(LoadingScreenGL, UpdateCentresThePictureBetweenBlackBars) {
  SystemConfig& config = Config();
  config.hdc = platform::MainWindow();
  // 640 x 480 with a 21:9 picture: a viewport of 640 x 274 at y = 103.
  SetLoadingScreenWindow(kW, kH, 21.0f / 9.0f);
  const int top_bar_end = 103, picture_height = 274;
  const int bar_row = top_bar_end + static_cast<int>(0.36f * picture_height);

  struct Case {
    int style, used, total;
  } cases[] = {{0, 30, 60}, {2, 60, 60}, {0, 0, 0}};
  OffscreenTarget target;
  ASSERT_TRUE(target.complete());
  for (const Case& c : cases) {
    config.loadingScreen = c.style;
    FakePack(c.used, c.total);
    glViewport(0, 0, kW, kH);
    glClearColor(1, 0, 0, 1);  // the bars must not stay red
    glClear(GL_COLOR_BUFFER_BIT);
    UpdateLoadingScreen(1.0f, true);
    const std::string label = "style " + std::to_string(c.style) + " " +
                              std::to_string(c.used) + "/" + std::to_string(c.total);
    for (int y : {0, top_bar_end - 1, top_bar_end + picture_height, kH - 1}) {
      for (int x : {0, kW / 2, kW - 1}) {
        const auto p = testsupport::ReadPixel(x, y);
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << label << " at " << x << "," << y;
      }
    }
    if (c.style == 0) {
      // The bar lies in the picture, at 0.35 to 0.37 of its height.
      const auto row = testsupport::ReadPixels(0, bar_row, kW, 1);
      EXPECT_NEAR(row[178 * 4], 191, 2) << label;
      const int fill_pixel = (c.used > 0) ? 250 : 200;
      EXPECT_EQ(row[fill_pixel * 4] > 0, c.used > 0) << label;
    } else {
      // The glow sits at (0.1, 0.1) of the picture, not of the window.
      EXPECT_GT(testsupport::ReadPixel(kW / 10 + 25, top_bar_end + picture_height / 10)[0], 200)
          << label;
    }
  }
}
