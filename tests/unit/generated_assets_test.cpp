// The generated image tree: every file decodes through the player's loader with the size
// and channels its users expect, the cube sets obey the loader's face rules, the BRDF
// table agrees with a direct integration, the fonts open, and a second run of the
// generator reproduces the same bytes.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/texture/image_loader.h"
#include "util/texture/texture.h"
#include "util/texture/texturecube.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGenerated = fs::path(OXTRELLE_BINARY_DIR) / "generated";

class GeneratedAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    ASSERT_TRUE(fs::is_directory(kGenerated / "data"))
        << "build the oxtrelle-images target first";
  }
  void TearDown() override { ResetDataFileService(); }

  // Decoded as stored in the file: top row first.
  static void Decode(Texture& t, const std::string& relative) {
    const auto bytes = testsupport::ReadAll(kGenerated / relative);
    ASSERT_FALSE(bytes.empty()) << relative;
    load_image_from_memory(t, relative, bytes, false);
  }

  testsupport::ThrowOnFatal fatal_;
};

const uint8_t* At(const Texture& t, int x, int y) {
  return &t.imageData[(static_cast<size_t>(y) * t.width + x) * (t.bpp / 8)];
}

TEST_F(GeneratedAssets, ImagesDecodeWithTheShapesTheirUsersExpect) {
  struct Case {
    const char* file;
    uint32_t width, height, bpp;
  };
  const Case cases[] = {
      {"data/common/images/zendrift_logo_16_9.png", 1280, 720, 24},
      {"data/common/images/own_particle_256.png", 256, 256, 32},
      {"data/effects/particle_emitter/smoke_particle_transparent.png", 256, 256, 32},
      {"data/effects/firesl/flames.jpg", 512, 512, 24},
      {"data/objects3d/textures/brdfLUT.png", 512, 512, 24},
      // Two folders that differ only in the case of the T: both are read.
      {"data/common/Textures/TexturesForPlanets-GasGiantPack/Gaseous4.png", 1024, 512, 24},
      {"data/common/textures/TexturesForPlanets-CloudsPack/Clouds2.png", 1024, 512, 32},
      {"data/materials/korvane07_pbr_material/textures/d880mat_normal.jpeg", 512, 512, 24},
      {"data/materials/korvane07_pbr_material/textures/d880mat_metallicRoughness.png", 512, 512, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Texture t;
    Decode(t, c.file);
    EXPECT_EQ(t.width, c.width);
    EXPECT_EQ(t.height, c.height);
    EXPECT_EQ(t.bpp, c.bpp);
    // A blank picture would pass the size checks; demand real contrast.
    const auto [lo, hi] = std::minmax_element(t.imageData.begin(), t.imageData.end());
    EXPECT_GT(*hi - *lo, 150);
  }
}

TEST_F(GeneratedAssets, SpritesFadeToNothingAndTheFlamesTile) {
  // Additive sprites must be fully transparent at the border, or their square shows.
  for (const char* file : {"data/common/images/own_particle_256.png",
                           "data/effects/particle_emitter/smoke_particle_transparent.png"}) {
    SCOPED_TRACE(file);
    Texture t;
    Decode(t, file);
    int border_max = 0;
    for (int i = 0; i < 256; ++i) {
      border_max = std::max({border_max, int(At(t, i, 0)[3]), int(At(t, i, 255)[3]),
                             int(At(t, 0, i)[3]), int(At(t, 255, i)[3])});
    }
    EXPECT_EQ(border_max, 0);
    EXPECT_GT(At(t, 128, 128)[3], 100);
  }
  Texture particle;
  Decode(particle, "data/common/images/own_particle_256.png");
  EXPECT_EQ(At(particle, 128, 128)[3], 255) << "the particle peaks at its centre";

  // The fire samples its flames with repeat wrapping: the step across the wrap must be
  // no larger than an ordinary step between neighbouring columns or rows.
  Texture flames;
  Decode(flames, "data/effects/firesl/flames.jpg");
  const int n = 512;
  auto mean_step = [&](const std::function<std::pair<int, int>(int)>& a,
                       const std::function<std::pair<int, int>(int)>& b) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      const auto [ax, ay] = a(i);
      const auto [bx, by] = b(i);
      for (int c = 0; c < 3; ++c) sum += std::abs(At(flames, ax, ay)[c] - At(flames, bx, by)[c]);
    }
    return sum / (n * 3);
  };
  const double wrap_x = mean_step([](int i) { return std::pair{n - 1, i}; },
                                  [](int i) { return std::pair{0, i}; });
  const double inner_x = mean_step([](int i) { return std::pair{n / 2 - 1, i}; },
                                   [](int i) { return std::pair{n / 2, i}; });
  const double wrap_y = mean_step([](int i) { return std::pair{i, n - 1}; },
                                  [](int i) { return std::pair{i, 0}; });
  const double inner_y = mean_step([](int i) { return std::pair{i, n / 2 - 1}; },
                                   [](int i) { return std::pair{i, n / 2}; });
  const double apart = mean_step([](int i) { return std::pair{0, i}; },
                                 [](int i) { return std::pair{n / 2, i}; });
  EXPECT_LT(wrap_x, 2.0 * inner_x + 2.0);
  EXPECT_LT(wrap_y, 2.0 * inner_y + 2.0);
  EXPECT_GT(apart, 3.0 * inner_x) << "columns far apart should differ, or the check says nothing";
}

TEST_F(GeneratedAssets, CubeSetsFollowTheFaceRules) {
  const std::pair<const char*, const char*> sets[] = {
      {"data/effects/skybox/spacescape_desat_nebula_complex/desat_nebula_complex_", "png"},
      {"data/effects/skybox/spacescape_desat_lightened_nebula_complex/desat_nebula_complex_",
       "png"},
      {"data/effects/skybox/spacescape_purple_nebula_complex/purple_nebula_complex_", "png"},
      {"data/skybox/unity/Dark Night Part-2/DN2_05/Texture_flipped_horizontal/DN2_5_", "png"},
      {"data/objects3d/environments/doge2/diffuse/diffuse_", "hdr"},
  };
  const fs::path previous = fs::current_path();
  fs::current_path(kGenerated);
  for (const auto& [base, ext] : sets) {
    SCOPED_TRACE(base);
    const auto files = find_cube_face_files(base, ext);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ((*files)[0], std::string(base) + "negx." + ext) << "the first naming scheme";
    Texture first;
    Decode(first, (*files)[0]);
    EXPECT_EQ(first.width, first.height);
    EXPECT_EQ(first.width % 2, 0u);
    EXPECT_LE(first.width, 512u);
    for (const std::string& file : *files) {
      Texture face;
      Decode(face, file);
      EXPECT_EQ(face.width, first.width) << file;
      EXPECT_EQ(face.height, first.height) << file;
      EXPECT_EQ(face.bpp, 24u) << file;
    }
  }
  fs::current_path(previous);
}

// Independent of the generator's importance sampling: a plain midpoint rule over the
// hemisphere of light directions, with the GGX distribution written out.
std::pair<double, double> DirectBrdfIntegral(double n_dot_v, double roughness) {
  const double a = roughness * roughness, a2 = a * a, k = a / 2;
  const double vx = std::sqrt(1 - n_dot_v * n_dot_v), vz = n_dot_v;
  auto g1 = [k](double x) { return x / (x * (1 - k) + k); };
  const int steps_theta = 1500, steps_phi = 1500;
  const double dt = (std::numbers::pi / 2) / steps_theta, dp = std::numbers::pi / steps_phi;
  double scale = 0, bias = 0;
  for (int i = 0; i < steps_theta; ++i) {
    const double theta = (i + 0.5) * dt;
    const double st = std::sin(theta), ct = std::cos(theta);
    for (int j = 0; j < steps_phi; ++j) {
      const double phi = (j + 0.5) * dp;
      const double lx = st * std::cos(phi), ly = st * std::sin(phi), lz = ct;
      double hx = vx + lx, hy = ly, hz = vz + lz;
      const double len = std::sqrt(hx * hx + hy * hy + hz * hz);
      hx /= len;
      hy /= len;
      hz /= len;
      const double v_dot_h = vx * hx + vz * hz;
      const double denom = hz * hz * (a2 - 1) + 1;
      const double d = a2 / (std::numbers::pi * denom * denom);
      const double f = d * g1(n_dot_v) * g1(lz) / (4 * n_dot_v);  // BRDF x cos / F
      const double fc = std::pow(1 - v_dot_h, 5);
      const double w = st * dt * dp * 2;  // both halves of phi by symmetry
      scale += f * (1 - fc) * w;
      bias += f * fc * w;
    }
  }
  return {scale, bias};
}

TEST_F(GeneratedAssets, BrdfTableMatchesDirectIntegration) {
  Texture lut;
  Decode(lut, "data/objects3d/textures/brdfLUT.png");
  ASSERT_EQ(lut.width, 512u);
  // (column, row counted from the bottom): grazing and head-on views, smooth to rough.
  const std::pair<int, int> texels[] = {{51, 153}, {256, 153}, {460, 153}, {128, 307},
                                        {384, 307}, {256, 486}, {25, 460}, {486, 76}};
  for (const auto& [col, row_from_bottom] : texels) {
    const double n_dot_v = (col + 0.5) / 512, roughness = (row_from_bottom + 0.5) / 512;
    SCOPED_TRACE(testing::Message() << "N.V " << n_dot_v << " roughness " << roughness);
    const auto [scale, bias] = DirectBrdfIntegral(n_dot_v, roughness);
    const uint8_t* p = At(lut, col, 511 - row_from_bottom);
    EXPECT_NEAR(p[0] / 255.0, scale, 0.01);
    EXPECT_NEAR(p[1] / 255.0, bias, 0.01);
    EXPECT_EQ(p[2], 0);
  }
}

TEST_F(GeneratedAssets, FontsOpenAndCarryTheirLicences) {
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  // The seven-segment face has capitals and digits only; the others full ASCII letters.
  const std::map<std::string, std::string> fonts = {
      {"digital-7__mono_.ttf", "ABCXYZ0189:"}, {"agencyr.ttf", ""},  {"SegUIVar.ttf", ""},
      {"Impact.ttf", ""},    {"spaceage.ttf", ""}, {"GeosansLight.ttf", ""},
      {"arial.ttf", ""}};
  std::string ascii;
  for (char c = '!'; c <= '~'; ++c) ascii += c;
  for (const auto& [name, needed] : fonts) {
    SCOPED_TRACE(name);
    const fs::path file = kGenerated / "data/common/fonts" / name;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    EXPECT_TRUE(FT_IS_SCALABLE(face));
    for (char c : needed.empty() ? ascii : needed) {
      EXPECT_NE(FT_Get_Char_Index(face, static_cast<unsigned char>(c)), 0u) << c;
    }
    FT_Done_Face(face);
    const auto licence = testsupport::ReadAll(file.string() + ".LICENSE");
    const std::string text(licence.begin(), licence.end());
    EXPECT_NE(text.find("License:"), std::string::npos) << "a Debian copyright file";
  }
  FT_Done_FreeType(lib);
}

TEST_F(GeneratedAssets, RegeneratingGivesTheSameBytes) {
  // The build made the tree group by group in separate processes; one run of every
  // group into a fresh folder must match it byte for byte.
  const fs::path generator = fs::path(OXTRELLE_BINARY_DIR) / "tools/oxtrelle-assetgen";
  ASSERT_TRUE(fs::exists(generator));
  testsupport::TempDir dir;
  const auto run = testsupport::RunCommand(
      "'" + generator.string() + "' --out '" + (dir.path() / "data").string() +
          "' --font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf all",
      300);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), dir.path());
    SCOPED_TRACE(relative.string());
    EXPECT_TRUE(testsupport::ReadAll(entry.path()) == testsupport::ReadAll(kGenerated / relative));
    ++compared;
  }
  // Six pictures, two planet maps, three panel maps, four skies and the diffuse map.
  EXPECT_EQ(compared, 6 + 2 + 3 + 5 * 6);
}

TEST_F(GeneratedAssets, PlanetMapsWrapAndThePanelMapsAreWhatTheirSlotsRead) {
  // Equirectangular maps wrap around the sphere: the first and last columns agree about
  // as well as neighbouring columns do.
  for (const char* file : {"data/common/Textures/TexturesForPlanets-GasGiantPack/Gaseous4.png",
                           "data/common/textures/TexturesForPlanets-CloudsPack/Clouds2.png"}) {
    SCOPED_TRACE(file);
    Texture t;
    Decode(t, file);
    const int channels = int(t.bpp / 8);
    double wrap = 0, inner = 0;
    for (int y = 0; y < int(t.height); ++y) {
      for (int c = 0; c < channels; ++c) {
        wrap += std::abs(At(t, 0, y)[c] - At(t, int(t.width) - 1, y)[c]);
        inner += std::abs(At(t, 100, y)[c] - At(t, 101, y)[c]);
      }
    }
    EXPECT_LT(wrap, inner * 2 + t.height);
  }
  // Clouds: coverage in alpha, with both clear sky and thick cloud.
  Texture clouds;
  Decode(clouds, "data/common/textures/TexturesForPlanets-CloudsPack/Clouds2.png");
  int clear = 0, thick = 0;
  for (uint32_t i = 0; i < clouds.width * clouds.height; ++i) {
    const uint8_t a = clouds.imageData[i * 4 + 3];
    clear += a < 10;
    thick += a > 150;
  }
  EXPECT_GT(clear, 1000);
  EXPECT_GT(thick, 1000);
  // A tangent-space normal map points out of the surface (blue high) on average, and the
  // metallic-roughness map keeps roughness in green and metalness in blue.
  Texture normal, mr;
  Decode(normal, "data/materials/korvane07_pbr_material/textures/d880mat_normal.jpeg");
  Decode(mr, "data/materials/korvane07_pbr_material/textures/d880mat_metallicRoughness.png");
  double r = 0, g = 0, b = 0;
  for (uint32_t i = 0; i < normal.width * normal.height; ++i) {
    r += normal.imageData[i * 3], g += normal.imageData[i * 3 + 1], b += normal.imageData[i * 3 + 2];
  }
  const double n = normal.width * normal.height;
  EXPECT_NEAR(r / n, 128, 6);
  EXPECT_NEAR(g / n, 128, 6);
  EXPECT_GT(b / n, 240);
  const uint8_t* plate = At(mr, 64, 64);
  const uint8_t* seam = At(mr, 0, 64);
  EXPECT_GT(plate[2], seam[2]) << "plates are more metallic than the seams";
  EXPECT_LT(plate[1], seam[1]) << "and smoother";
}

}  // namespace
