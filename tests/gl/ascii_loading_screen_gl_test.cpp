// The ASCII-art loading screen: its shade bar grows with the loaded files and never
// shrinks, and the 80 x 50 screen is fitted 4:3 into the picture.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/ascii_gl_fixture.h"
#include "platform/window.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/data/loading_screen.h"
#include "util/fbo/fbo.h"
#include "util/gl_resources.h"

namespace {

constexpr int kW = 640, kH = 480;

// Mean red of a window rectangle given from the top, as the screen's rows are.
double MeanRed(int x0, int y0_from_top, int w, int h, int window_height = kH) {
  const auto p = testsupport::ReadPixels(x0, window_height - y0_from_top - h, w, h);
  double sum = 0;
  for (size_t i = 0; i < p.size(); i += 4) sum += p[i];
  return sum / (w * h);
}

class AsciiLoadingScreenGL : public asciigl::AsciiGL {
 protected:
  void SetUp() override {
    asciigl::AsciiGL::SetUp();
    // The loading screen keeps its engine for the process; each test starts afresh.
    ReleaseSharedGLResources();
    glViewport(0, 0, kW, kH);
  }
  void TearDown() override {
    ReleaseSharedGLResources();
    EXPECT_EQ(AsciiEngineInstances(), 0);
    asciigl::AsciiGL::TearDown();
  }
  // Bar cell (row 44..46, column) of a 640 x 480 picture: 8 pixels wide, 9.6 high.
  static double Cell(int row, int column) {
    return MeanRed(8 * column + 1, static_cast<int>(row * 9.6) + 2, 6, 6);
  }
};

TEST_F(AsciiLoadingScreenGL, BarGrowsWithTheLoadedFilesAndNeverShrinks) {
  const struct {
    int progress, total, columns;
  } steps[] = {{0, 0, 1},  // nothing to load: one column
               {0, 9, 1}, {2, 9, 1}, {3, 9, 2},
               {6, 9, 3}, {9, 9, 4}, {0, 9, 4}};  // nothing clears the cells
  for (const auto& s : steps) {
    DrawAsciiLoadingScreen(kW, kH, s.progress, s.total);
    const std::string label = std::to_string(s.progress) + "/" + std::to_string(s.total);
    for (int column = 0; column < 6; ++column) {
      for (int row = 44; row <= 46; ++row) {
        if (column < s.columns)
          EXPECT_GT(Cell(row, column), 30) << label << " cell " << row << "," << column;
        else
          EXPECT_LT(Cell(row, column), 4) << label << " cell " << row << "," << column;
      }
    }
    // Light, medium and dark shade from the top row of the bar down.
    EXPECT_LT(Cell(44, 0) + 20, Cell(45, 0)) << label;
    EXPECT_LT(Cell(45, 0) + 20, Cell(46, 0)) << label;
    EXPECT_LT(Cell(43, 0), 4) << label;
    EXPECT_LT(Cell(47, 0), 4) << label;
    EXPECT_LT(MeanRed(0, 0, kW, 400), 1) << label << ": nothing above the bar";
  }
}

TEST_F(AsciiLoadingScreenGL, ScreenIsFittedFourToThreeAndCentred) {
  // A 640 x 240 picture holds a 320 x 240 screen from x = 160: cells of 4 x 4.8 pixels.
  glViewport(0, 0, kW, 240);
  DrawAsciiLoadingScreen(kW, 240, 9, 9);
  const int bar_middle = static_cast<int>(45.5 * 4.8);
  EXPECT_GT(MeanRed(160 + 1, bar_middle - 4, 14, 8, 240), 30) << "four columns from x = 160";
  EXPECT_LT(MeanRed(140, bar_middle - 4, 16, 8, 240), 1) << "left of the screen";
  EXPECT_LT(MeanRed(186, bar_middle - 4, 16, 8, 240), 1) << "right of the bar";
}

TEST_F(AsciiLoadingScreenGL, UpdateDrawsTheAsciiStyle) {
  setenv("OXTRELLE_UNATTENDED", "1", 1);
  CreateSystemConfig(8, DataFileModeLoose);
  // Later tests load files too; without a configuration the loading screen stays out.
  struct DropConfig {
    ~DropConfig() { GetSystemConfig().reset(); }
  } drop_config;
  Config().hdc = platform::MainWindow();
  Config().loadingScreen = 1;
  SetLoadingScreenWindow(kW, kH, 4.0f / 3.0f);

  // The engine reads its shaders while the loose files are still served.
  DrawAsciiLoadingScreen(kW, kH, 0, 0);

  // A pack of 9 entries with 6 loaded: three columns.
  ResetDataFileService();
  SetDataFileMode(DataFileModeRead);
  for (int i = 0; i < 9; ++i)
    AddDataFileEntry(DataFileEntry{"data/f" + std::to_string(i), {}, i < 6});

  // Drawn into a framebuffer of the test's own, which outlasts the buffer swap.
  FBO target(kW, kH, 5, 0);
  target.bind(true);
  UpdateLoadingScreen(1.0f, true);
  for (int column = 0; column < 5; ++column) {
    if (column < 3)
      EXPECT_GT(Cell(46, column), 30) << column;
    else
      EXPECT_LT(Cell(46, column), 4) << column;
  }
  target.unbind();
  ResetDataFileService();
}

}  // namespace
