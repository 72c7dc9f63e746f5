// The text-mode effects drawing into a real engine's planes, driven by a fake clock: the
// fire's steps, cap and colours, the raw picture's window, and the rotozoom's walk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gl/ascii_gl_fixture.h"
#include "util/ascii/asciifire.h"
#include "util/ascii/rawloader.h"
#include "util/ascii/rotozoom.h"
#include "util/random.h"

namespace {

class AsciiEffectsGL : public asciigl::AsciiGL {
 protected:
  void SetUp() override {
    asciigl::AsciiGL::SetUp();
    engine_ = std::make_unique<AsciiEngine>();
  }
  void TearDown() override {
    engine_.reset();
    asciigl::AsciiGL::TearDown();
  }
  uint8_t Char(int row, int column) const {
    return engine_->_screen[AsciiEngine::kCharacter][row][column];
  }
  uint8_t Fg(int row, int column) const {
    return engine_->_screen[AsciiEngine::kForeground][row][column];
  }
  uint8_t Bg(int row, int column) const {
    return engine_->_screen[AsciiEngine::kBackground][row][column];
  }
  void ClearScreen() { std::memset(engine_->_screen, 0, sizeof engine_->_screen); }
  int LitCells() const {
    int n = 0;
    for (int r = 0; r < AsciiEngine::kRows; ++r) {
      for (int c = 0; c < AsciiEngine::kColumns; ++c) n += Char(r, c) != 0 ? 1 : 0;
    }
    return n;
  }
  static void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    testsupport::WriteAll(name, bytes.data(), bytes.size());
  }

  std::unique_ptr<AsciiEngine> engine_;
};

// A fire with nothing in it but what the test puts there.
std::unique_ptr<AsciiFire> QuietFire(AsciiEngine* engine) {
  auto fire = std::make_unique<AsciiFire>(engine);
  fire->_sparks = 0;
  return fire;
}

TEST_F(AsciiEffectsGL, FireStepFromOneHotCellWorkedByHand) {
  auto fire = QuietFire(engine_.get());
  fire->_heat[99][120] = 255;
  fire->Draw();  // the first draw of the process runs exactly one step

  EXPECT_DOUBLE_EQ(fire->_decay, 0.498);
  // Divisors 5.498 in row 98 (five neighbours), 8.498 above. Rows are worked left to
  // right in place, so each cell sees its left neighbour's new value; row 97 still sees
  // row 98 as it was (all zero) and the spark row below it.
  const struct {
    int y, x, heat;
  } expected[] = {{98, 119, 46}, {98, 120, 8},  {98, 121, 47}, {98, 122, 8}, {98, 123, 1},
                  {97, 119, 30}, {97, 120, 33}, {97, 121, 33}, {97, 122, 3}, {99, 120, 255}};
  int nonzero = 0;
  for (int y = 0; y < AsciiFire::kHeatRows; ++y) {
    for (int x = 0; x < AsciiFire::kHeatColumns; ++x) nonzero += fire->_heat[y][x] != 0 ? 1 : 0;
  }
  EXPECT_EQ(nonzero, static_cast<int>(std::size(expected)));
  for (const auto& e : expected) EXPECT_EQ(fire->_heat[e.y][e.x], e.heat) << e.y << "," << e.x;

  // The paint sums 2 x 3 heat cells per screen cell and divides by three.
  const struct {
    int row, column, value, character, fg;
  } cells[] = {
      {48, 39, 10, 138, 4}, {48, 40, 23, 141, 12}, {49, 39, 15, 139, 4}, {49, 40, 106, 162, 14}};
  for (const auto& c : cells) {
    EXPECT_EQ(fire->_cells[c.row][c.column], c.value) << c.row << "," << c.column;
    EXPECT_EQ(Char(c.row, c.column), c.character) << c.row << "," << c.column;
    EXPECT_EQ(Fg(c.row, c.column), c.fg) << c.row << "," << c.column;
    EXPECT_EQ(Bg(c.row, c.column), 0);
  }
  EXPECT_EQ(LitCells(), static_cast<int>(std::size(cells)));
}

TEST_F(AsciiEffectsGL, FireStepsEvery16MsAtMostFiveAtOnceAcrossTheCounterWrap) {
  auto fire = QuietFire(engine_.get());
  // Each step takes one off the decay, so the decay counts the steps run.
  fire->_decay = 100;
  fire->_decay_target = -1000;
  fire->_decay_speed = 1;
  fire->_heat[99][0] = 255;  // something to paint

  const uint32_t start = 0xFFFFFFF0u;  // 16 ms before the counter wraps
  const struct {
    uint32_t at;
    double decay;
  } draws[] = {
      {start, 99},              // first draw: the clock starts now, one step
      {start + 15, 99},         // within the same 16 ms: no step
      {start + 16, 98},         // the clock has wrapped to 0: one step
      {start + 16 + 1000, 93},  // long pause: five steps, the rest dropped
      {start + 16 + 1000, 92},  // resumes from that moment, so one step at once
      {start + 16 + 1015, 92},
      {start + 16 + 1016, 91},
      {start + 16 + 1016 + 47, 89},  // two steps due
  };
  for (const auto& d : draws) {
    now_ = d.at;
    ClearScreen();
    fire->Draw(-1);
    EXPECT_EQ(fire->_decay, d.decay) << "at " << d.at;
    EXPECT_GT(LitCells(), 0) << "every draw paints, at " << d.at;
  }
}

TEST_F(AsciiEffectsGL, FireSparksFollowTheClockAndShowAtOnce) {
  auto fire = std::make_unique<AsciiFire>(engine_.get());
  auto spark_row = [&] {
    return std::vector<uint8_t>(fire->_heat[99], fire->_heat[99] + AsciiFire::kHeatColumns);
  };
  // Within one millisecond the generator is reseeded alike: the same sparks.
  now_ = 5000;
  fire->Step();
  const std::vector<uint8_t> first = spark_row();
  std::memset(fire->_heat, 0, sizeof fire->_heat);
  fire->Step();
  EXPECT_EQ(spark_row(), first);
  int hot = 0;
  for (uint8_t h : first) {
    EXPECT_TRUE(h == 0 || h == 255);
    hot += h == 255 ? 1 : 0;
  }
  EXPECT_GT(hot, 5);
  EXPECT_LE(hot, 25);

  // The positions come from the engine's generator seeded with the clock x 247238.
  SeedRandom(5000u * 247238u);
  std::vector<uint8_t> by_hand(AsciiFire::kHeatColumns, 0);
  for (int i = 0; i < 25; ++i) {
    for (int j = 0; j < 3; ++j) by_hand[Random() * 239 / 32767] = 0;
    by_hand[Random() * 239 / 32767] = 255;
  }
  EXPECT_EQ(first, by_hand);

  now_ = 5001;
  std::memset(fire->_heat, 0, sizeof fire->_heat);
  fire->Step();
  EXPECT_NE(spark_row(), first);

  // The first draw of the process runs one step: sparks reach the bottom screen row at
  // once, and cells without heat are left as they were.
  std::memset(fire->_heat, 0, sizeof fire->_heat);
  SetCell(*engine_, 0, 0, 'A', 7, 1);
  fire->Draw();
  int bottom = 0, above = 0;
  for (int c = 0; c < 80; ++c) {
    bottom += Char(49, c) != 0 ? 1 : 0;
    above += Char(48, c) != 0 ? 1 : 0;
  }
  EXPECT_GT(bottom, 0);
  EXPECT_EQ(LitCells(), bottom + above + 1);
  EXPECT_EQ(Char(0, 0), 'A');
  EXPECT_EQ(Fg(0, 0), 7);
  EXPECT_EQ(Bg(0, 0), 1);
}

TEST_F(AsciiEffectsGL, FireValuesToCharactersAndColours) {
  auto fire = QuietFire(engine_.get());
  fire->_ramp[3] = 0x3C;  // a ramp entry with a background colour in its high bits
  // Heat sum of the six cells -> what the cell shows (character 0: left as it was).
  const struct {
    int sum, value, character, fg, bg;
  } cases[] = {
      {27, 9, 0, 0, 0},       {30, 10, 138, 4, 0},    {57, 19, 140, 4, 0},   {60, 20, 141, 12, 0},
      {90, 30, 143, 12, 3},   {207, 69, 153, 12, 0},  {210, 70, 153, 14, 0}, {477, 159, 175, 14, 0},
      {480, 160, 176, 15, 0}, {747, 249, 198, 15, 0}, {750, 250, 0, 0, 0},   {765, 255, 0, 0, 0},
      {798, 10, 138, 4, 0},  // 266 wraps to 10
      {1530, 254, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::memset(fire->_heat, 0, sizeof fire->_heat);
    ClearScreen();
    // Screen cell (10, 20) covers heat rows 20 and 21, columns 60 to 62.
    int left = c.sum;
    for (int y = 20; y <= 21; ++y) {
      for (int x = 60; x <= 62; ++x) {
        const int part = std::min(left, 255);
        fire->_heat[y][x] = static_cast<uint8_t>(part);
        left -= part;
      }
    }
    fire->Paint();
    EXPECT_EQ(fire->_cells[10][20], c.value) << "sum " << c.sum;
    EXPECT_EQ(Char(10, 20), c.character) << "sum " << c.sum;
    EXPECT_EQ(Fg(10, 20), c.fg) << "sum " << c.sum;
    EXPECT_EQ(Bg(10, 20), c.bg) << "sum " << c.sum;
    EXPECT_EQ(LitCells(), c.character != 0 ? 1 : 0) << "sum " << c.sum;
  }
}

TEST_F(AsciiEffectsGL, FireDecayMovesTowardItsTarget) {
  const struct {
    double decay, target, speed, after;
  } cases[] = {
      {0.5, 0.25, 0.002, 0.498},      // falls toward a lower target
      {0.2505, 0.25, 0.002, 0.2485},  // and may pass it by less than one speed
      {0.25, 0.25, 0.002, 0.25},      // at the target it stays
      {0.5, 0.25, 0.0, 0.5},          // speed 0: never changes
      {0.5, 0.9, 0.0, 0.5},
      {0.5, 0.9, -0.1, 0.6},   // a negative speed rises toward a higher target
      {0.5, 0.25, -0.1, 0.5},  // but not away from a lower one
  };
  for (const auto& c : cases) {
    auto fire = QuietFire(engine_.get());
    fire->_decay = c.decay;
    fire->_decay_target = c.target;
    fire->_decay_speed = c.speed;
    fire->Step();
    EXPECT_NEAR(fire->_decay, c.after, 1e-12)
        << c.decay << " toward " << c.target << " by " << c.speed;
  }
}

TEST_F(AsciiEffectsGL, RawPictureWindowIsClippedToPictureAndScreen) {
  // 300 x 80: file colour (x + y) mod 16, so the remapped palette index is known per pixel;
  // bytes above 15 keep their low four bits.
  const int w = 300, h = 80;
  std::vector<uint8_t> bytes(w * h + 7, 0xEE);  // trailing bytes are ignored
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      bytes[y * w + x] = static_cast<uint8_t>((x + y) % 16 + (x == 7 ? 0x40 : 0));
  }
  WriteFile("data/scenes/test/picture.raw", bytes);
  RawLoader picture(engine_.get(), "data/scenes/test/picture.raw", w, h);
  auto expected = [&](int x, int y) { return RemapRawColour(static_cast<uint8_t>((x + y) % 16)); };

  // The bottom-right window fills the whole screen.
  picture.Draw(220, 30);
  for (int r = 0; r < 50; ++r) {
    for (int c = 0; c < 80; ++c) {
      const uint8_t p = expected(220 + c, 30 + r);
      ASSERT_EQ(Char(r, c), p ? 219 : 0) << r << "," << c;
      ASSERT_EQ(Fg(r, c), p) << r << "," << c;
    }
  }

  const uint8_t kMarker = 'x';
  const struct {
    int x, y;
    int first_row, end_row, first_column, end_column;  // cells the picture covers
  } cases[] = {
      {-5, 0, 0, 50, 5, 80},    // screen columns 0..4 stay untouched
      {0, -45, 45, 50, 0, 80},  // only five picture rows reach the screen
      {250, 60, 0, 20, 0, 50},  // the picture ends inside the screen
      {0, 80, 0, 0, 0, 0},      // below the picture: nothing
      {300, 0, 0, 0, 0, 0},     // right of it: nothing
      {-80, 0, 0, 0, 0, 0},     // left of the screen entirely
      {-2000000000, 2000000000, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    for (int r = 0; r < 50; ++r) {
      for (int col = 0; col < 80; ++col) SetCell(*engine_, r, col, kMarker, 9, 9);
    }
    picture.Draw(c.x, c.y);
    for (int r = 0; r < 50; ++r) {
      for (int col = 0; col < 80; ++col) {
        const bool covered =
            r >= c.first_row && r < c.end_row && col >= c.first_column && col < c.end_column;
        const uint8_t p = covered ? expected(col + c.x, r + c.y) : 0;
        // Uncovered cells and transparent pixels keep the marker.
        const bool drawn = covered && p != 0;
        ASSERT_EQ(Char(r, col), drawn ? 219 : kMarker)
            << c.x << "," << c.y << " cell " << r << "," << col;
        ASSERT_EQ(Fg(r, col), drawn ? p : 9) << c.x << "," << c.y << " cell " << r << "," << col;
        ASSERT_EQ(Bg(r, col), drawn ? 0 : 9) << c.x << "," << c.y << " cell " << r << "," << col;
      }
    }
  }
}

TEST_F(AsciiEffectsGL, RawPictureFilesThatDoNotFitAreRefusedByName) {
  WriteFile("data/scenes/test/short.raw", std::vector<uint8_t>(299, 1));
  EXPECT_EQ(testsupport::FatalMessage(
                [&] { RawLoader(engine_.get(), "data/scenes/test/short.raw", 30, 10); }),
            "File data/scenes/test/short.raw is only 299 bytes, expected 30x10 image!");
  EXPECT_EQ(testsupport::FatalMessage(
                [&] { RawLoader(engine_.get(), "data/scenes/test/short.raw", -3, 10); }),
            "RawLoader: picture data/scenes/test/short.raw cannot be -3x10 pixels");
  RawLoader exact(engine_.get(), "data/scenes/test/short.raw", 299, 1);
  EXPECT_EQ(exact._pixels.size(), 299u);
  EXPECT_EQ(exact._pixels[0], 4);
}

class RotoZoomGL : public AsciiEffectsGL {
 protected:
  void SetUp() override {
    AsciiEffectsGL::SetUp();
    // Tile texel (x, y) holds file colour (x + 3y) mod 16.
    std::vector<uint8_t> tile(65536 + 100);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) tile[y * 256 + x] = static_cast<uint8_t>((x + 3 * y) % 16);
    }
    WriteFile(RotoZoom::kTileFile, tile);
  }
  static uint8_t Texel(int x, int y) {
    return RemapRawColour(static_cast<uint8_t>((x + 3 * y) % 16));
  }
};

TEST_F(RotoZoomGL, WalksTheTileInFixedPoint) {
  RotoZoom roto(engine_.get());
  // (4096, 0) at zoom 410 steps one texel per cell (4100 / 4096): the tile as it is.
  roto.Render(4096, 0, 410);
  for (int l = 0; l < 50; ++l) {
    for (int m = 0; m < 80; ++m) {
      ASSERT_EQ(Char(l, m), 219);
      ASSERT_EQ(Fg(l, m), Texel(m, l)) << l << "," << m;
      ASSERT_EQ(Bg(l, m), 0);
    }
  }
  // (0, 4096) turns it a quarter: columns walk down the tile, rows walk left, and the
  // arithmetic shift rounds -4100 >> 12 down to -2, which wraps to column 254.
  roto.Render(0, 4096, 410);
  for (int m = 0; m < 80; ++m) {
    EXPECT_EQ(Fg(0, m), Texel(0, m)) << m;
    EXPECT_EQ(Fg(1, m), Texel(254, m)) << m;
  }
  // Zoom 0 (table entry 0) shows texel (0, 0) everywhere, as black blocks here.
  roto.Render(5000, -3000, 0);
  EXPECT_EQ(LitCells(), 4000);
  for (int l = 0; l < 50; ++l) {
    for (int m = 0; m < 80; ++m) ASSERT_EQ(Fg(l, m), Texel(0, 0));
  }
}

TEST_F(RotoZoomGL, MirrorsReverseRowsColumnsOrBoth) {
  RotoZoom roto(engine_.get());
  roto.Render(4096, 1000, 410);
  uint8_t plain[50][80];
  std::memcpy(plain, engine_->_screen[AsciiEngine::kForeground], sizeof plain);
  for (int mirror = 1; mirror <= 3; ++mirror) {
    roto._mirror = mirror;
    roto.Render(4096, 1000, 410);
    for (int l = 0; l < 50; ++l) {
      for (int m = 0; m < 80; ++m) {
        const int row = (mirror & 1) ? 49 - l : l;
        const int column = (mirror & 2) ? 79 - m : m;
        ASSERT_EQ(Fg(row, column), plain[l][m]) << "mirror " << mirror << " at " << l << "," << m;
      }
    }
  }
}

TEST_F(RotoZoomGL, IndicesAdvanceOnePer20MsWithoutCap) {
  RotoZoom roto(engine_.get());
  const uint32_t start = 0xFFFFFF00u;  // the counter wraps during the sequence
  const struct {
    uint32_t at;
    int angle, zoom;
  } draws[] = {
      {start, 0, 0},         // first draw: starts the clock, no advance
      {start + 1, 255, 1},   // a step is due as soon as the clock is behind
      {start + 20, 255, 1},  // the clock has reached start + 20: nothing due
      {start + 22, 254, 2},
      {start + 22 + 1000, 204, 52},   // after a 1 s pause: 50 at once (the counter wrapped)
      {start + 22 + 11000, 216, 40},  // 10 s later: 500 at once, no cap
  };
  for (const auto& d : draws) {
    now_ = d.at;
    roto.Draw();
    EXPECT_EQ(roto._angle, d.angle) << "at " << d.at;
    EXPECT_EQ(roto._zoom, d.zoom) << "at " << d.at;
  }
  // The draw renders before it advances: indices 0 still show zoom 0.
  RotoZoom::ResetStepClock();
  RotoZoom fresh(engine_.get());
  fresh.Draw();
  EXPECT_EQ(Fg(25, 40), Texel(0, 0));
}

TEST_F(RotoZoomGL, ShortTileIsRefusedByName) {
  WriteFile(RotoZoom::kTileFile, std::vector<uint8_t>(65535, 1));
  try {
    RotoZoom roto(engine_.get());
    ADD_FAILURE() << "a short tile was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "RotoZoom::loadTile: File data/scenes/qrt20/textbigsprite/zendis.raw is "
                 "only 65535 bytes, expected 256x256 image!");
  }
}

}  // namespace
