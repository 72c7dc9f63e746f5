// Cube maps on a real context: faces land in the directions GL samples them from, the
// right way up; mismatched faces are refused; prefiltered levels get smoother.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include <sys/stat.h>

#include "gl/texture_gl_fixture.h"
#include "support/test_images.h"
#include "util/texture/texturecube.h"

namespace {

using testimages::Pixels;

// Lets each test write cube faces into its temporary folder and, after the base set-up, redirects
// the cache to that folder.
class TextureCubeGL : public texgl::GLFixture {
 protected:
  // Prefiltered maps are kept in a cache folder of the test's own, not the user's.
  void SetUp() override {
    texgl::GLFixture::SetUp();
    // An empty optional records that the variable was not set, so TearDown unsets it instead of
    // setting an empty value.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME")) saved_xdg_ = xdg;
    setenv("XDG_CACHE_HOME", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_xdg_)
      setenv("XDG_CACHE_HOME", saved_xdg_->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    // The environment is restored before the base TearDown, which checks for GL errors left
    // behind.
    texgl::GLFixture::TearDown();
  }
  std::optional<std::string> saved_xdg_;

  // Writes the six faces base + word + ".png"; `face(i)` gives face i's top-row-first RGB.
  template <typename Face>
  static bool WriteFaces(const std::string& base, int size, Face face) {
    // The face order used throughout: index i here matches kColours[i], and faces[0] is negx.
    static const char* kWords[6] = {"negx", "posx", "negy", "posy", "negz", "posz"};
    for (int i = 0; i < 6; ++i) {
      // Stops at the first face that cannot be written.
      if (!testimages::WritePng(base + kWords[i] + ".png", size, size, 3, 8, face(i))) return false;
    }
    return true;
  }
};

// Face i: top half at full strength, bottom half at half strength.
const std::array<std::array<uint8_t, 3>, 6> kColours = {{
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255},
}};

// Rows y < size/2 are at full strength and the rest at half. For size 4, rows 0 and 1 are full,
// and 255 becomes 127 in rows 2 and 3.
Pixels TwoTone(int face, int size) {
  Pixels p;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      for (uint8_t c : kColours[face]) p.push_back(y < size / 2 ? c : c / 2);
    }
  }
  return p;
}

// Samples `cube` in one direction with a shader of this test's own.
class CubeProbe {
 public:
  CubeProbe() {
    const char* vs = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
    const char* fs =
        "#version 120\nuniform samplerCube cube; uniform vec3 dir;\n"
        "void main() { gl_FragColor = textureCube(cube, dir); }\n";
    program_ = glCreateProgram();
    // Each shader can be deleted once attached; GL keeps it alive until the program is deleted.
    for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
      const GLuint s = glCreateShader(type);
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      glAttachShader(program_, s);
      glDeleteShader(s);
    }
    glLinkProgram(program_);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    // EXPECT rather than ASSERT, because a constructor cannot return early from the test.
    EXPECT_EQ(linked, GL_TRUE);
  }
  ~CubeProbe() {
    glUseProgram(0);
    glDeleteProgram(program_);
  }
  // Draws a full-screen quad in clip coordinates with a constant direction, so every pixel samples
  // the same texel, and reads one pixel back.
  std::array<uint8_t, 4> Sample(GLuint cube, float x, float y, float z) {
    testsupport::GLTestContext::Get().Reset();
    // Depth testing is turned off so that nothing can reject the quad.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glUniform1i(glGetUniformLocation(program_, "cube"), 0);
    glUniform3f(glGetUniformLocation(program_, "dir"), x, y, z);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    return testsupport::ReadPixel(4, 4);
  }

 private:
  GLuint program_ = 0;
};

TEST_F(TextureCubeGL, FacesAreSampledFromTheirDirectionsTopSideUp) {
  ASSERT_TRUE(WriteFaces("sky_", 4, [](int i) { return TwoTone(i, 4); }));
  TextureCube cube("sky_", "png", true, false);
  EXPECT_EQ(cube.width, 4);
  // PNG faces with 3 channels give 24 bits per pixel and GL_RGB8.
  EXPECT_EQ(cube.bpp, 24);
  EXPECT_EQ(cube.internalFormat, GLenum(GL_RGB8));
  EXPECT_EQ(cube.faces[0].name, "sky_negx.png");

  // Each face looked at slightly off centre towards the top of its picture. For the side
  // faces that is +Y; the +Y face's top edge borders -Z and the -Y face's borders +Z.
  struct Case {
    const char* face;
    float x, y, z;
    int colour;
    bool top;
  };
  // The largest component picks the face and the smaller one leans toward the top of its picture.
  // "+X low" leans down to the half-strength rows. "+Y far" leans toward +Z, which is the bottom
  // of the +Y picture.
  const Case cases[] = {
      {"-X", -1, 0.5f, 0, 0, true},  {"+X", 1, 0.5f, 0, 1, true},
      {"-Y", 0, -1, 0.5f, 2, true},  {"+Y", 0, 1, -0.5f, 3, true},
      {"-Z", 0, 0.5f, -1, 4, true},  {"+Z", 0, 0.5f, 1, 5, true},
      {"+X low", 1, -0.5f, 0, 1, false}, {"+Y far", 0, 1, 0.5f, 3, false},
  };
  CubeProbe probe;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const auto p = probe.Sample(cube.id, c.x, c.y, c.z);
    for (int ch = 0; ch < 3; ++ch) {
      const int expected = c.top ? kColours[c.colour][ch] : kColours[c.colour][ch] / 2;
      // A tolerance of 1 covers filtering around 255 / 2 = 127.
      EXPECT_NEAR(p[ch], expected, 1) << "channel " << ch;
    }
  }
}

TEST_F(TextureCubeGL, HdrFacesWithoutFlipUploadTopRowFirst) {
  // 2x2 faces: top row 1.0 on every channel, bottom row 0.
  const Pixels rgbe = {1, 1, 1, 136, 1, 1, 1, 136, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const char* word : {"negx", "posx", "negy", "posy", "negz", "posz"}) {
    ASSERT_TRUE(testimages::WriteHdr(std::string("env_") + word + ".hdr", 2, 2, rgbe));
  }
  TextureCube cube("env_", "hdr", false, false);
  Pixels face(2 * 2 * 4);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
  // GL's first row holds the file's top row, so HDR faces are not flipped when the flip flag is
  // off. Alpha reads back as 255 for an RGB face.
  EXPECT_EQ(face, Pixels({255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST_F(TextureCubeGL, MismatchedFacesAreRefusedNamingTheFiles) {
  struct Case {
    const char* base;
    int odd_width, odd_height, odd_channels;
    std::string expected;
  };
  // One non-square face, one bigger face, and one face with an alpha channel. negx, the first face
  // in order, is the reference the odd face is compared with.
  const Case cases[] = {
      {"flat_", 4, 2, 3, "Cube map face flat_posy.png is 4x2; cube map faces must be square"},
      {"big_", 8, 8, 3, "Cube map faces differ: big_negx.png is 4x4 24bpp but big_posy.png is 8x8 24bpp"},
      {"alpha_", 4, 4, 4,
       "Cube map faces differ: alpha_negx.png is 4x4 24bpp but alpha_posy.png is 4x4 32bpp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    // All six faces are written as solid 4x4 pictures, then posy is overwritten with the odd one.
    ASSERT_TRUE(WriteFaces(c.base, 4, [](int) { return testimages::Solid(4, 4, {9, 9, 9}); }));
    const int w = c.odd_width, h = c.odd_height, ch = c.odd_channels;
    ASSERT_TRUE(testimages::WritePng(std::string(c.base) + "posy.png", w, h, ch, 8,
                                     Pixels(static_cast<size_t>(w) * h * ch, 7)));
    EXPECT_EQ(FatalMessage([&] { TextureCube cube(c.base, "png", true, false); }), c.expected);
  }
}

TEST_F(TextureCubeGL, AFaceThatIsNoPictureIsReportedOnceByName) {
  // Two faces are broken; the first of them in face order is the one named.
  ASSERT_TRUE(WriteFaces("broken_", 4, [](int) { return testimages::Solid(4, 4, {9, 9, 9}); }));
  testsupport::WriteAll(dir_ / "broken_posy.png", std::string("not a picture at all"));
  testsupport::WriteAll(dir_ / "broken_posz.png", std::string("nor this"));
  // posy comes before posz in face order, so only posy is named.
  EXPECT_EQ(FatalMessage([&] { TextureCube cube("broken_", "png", true, false); }),
            "Failed to load image broken_posy.png\nFailure reason: not a PNG, JPEG, BMP or Radiance HDR picture");
}

TEST_F(TextureCubeGL, PrefilteredLevelsGetSmootherLevelByLevel) {
  CopyData("data/util/texture/texture_cube_mip_maps.vert");
  CopyData("data/util/texture/texture_cube_mip_maps.frag");
  // 64, 32, 16, 8, 4, 2 and 1 make 7 levels.
  constexpr int size = 64;  // 7 levels
  std::mt19937 rng(1234);
  ASSERT_TRUE(WriteFaces("noise_", size, [&](int) {
    Pixels p(size * size * 3);
    // Random bytes average about 127.5 / 255, which is where the mean of 0.5 checked below comes
    // from.
    for (auto& b : p) b = static_cast<uint8_t>(rng() & 0xFF);
    return p;
  }));
  TextureCube cube("noise_", "png", true, true);
  // The +X face is read before prefiltering, which replaces the texture.
  Pixels source_px(size * size * 3);  // +X as uploaded
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGB, GL_UNSIGNED_BYTE, source_px.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  const GLuint source_id = cube.id;

  // Prefiltering makes a new GL_RGB16F texture and deletes the source one.
  cube.create_prefiltered_mipmaps();
  EXPECT_NE(cube.id, source_id);
  EXPECT_FALSE(glIsTexture(source_id)) << "the unfiltered map is released";
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.id);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, GL_RGB16F);

  auto read_level = [&](GLenum face, int level) {
    // level 6 gives 64 >> 6 = 1, the single texel.
    const int s = size >> level;
    std::vector<float> p(static_cast<size_t>(s) * s * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(face, level, GL_RGB, GL_FLOAT, p.data());
    return p;
  };

  // Roughness 0 is the environment itself, face for face.
  const auto level0 = read_level(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0);
  int mismatches = 0;
  for (size_t i = 0; i < level0.size(); ++i) {
    // The tolerance of 2/255 allows for the source having been 8-bit.
    if (std::fabs(level0[i] - source_px[i] / 255.0f) > 2.0f / 255.0f) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);

  // A huge start lets level 0 pass the first strictly-decreasing check.
  double previous = 1e9;
  for (int level = 0; level < 7; ++level) {
    SCOPED_TRACE(level);
    double sum = 0, sum2 = 0;
    size_t n = 0;
    for (int f = 0; f < 6; ++f) {
      for (float v : read_level(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, level)) {
        sum += v;
        sum2 += double(v) * v;
        ++n;
      }
    }
    const double mean = sum / n;
    // E[v^2] - mean^2. Uniform bytes give about 0.083 at level 0, and each level must fall below
    // the one before it.
    const double variance = sum2 / n - mean * mean;
    EXPECT_NEAR(mean, 0.5, 0.05) << "every level is rendered, the last 1x1 one too";
    EXPECT_LT(variance, previous);
    previous = variance;
  }
  EXPECT_LT(previous, 0.01) << "the roughest level is close to flat";
}

TEST_F(TextureCubeGL, PrefilteredLevelsAreKeptBetweenRunsAndABadCopyIsMadeAgain) {
  CopyData("data/util/texture/texture_cube_mip_maps.vert");
  CopyData("data/util/texture/texture_cube_mip_maps.frag");
  // 16, 8, 4, 2 and 1 make 5 levels.
  constexpr int size = 16;  // 5 levels
  std::mt19937 rng(99);
  ASSERT_TRUE(WriteFaces("keep_", size, [&](int) {
    Pixels p(size * size * 3);
    for (auto& b : p) b = static_cast<uint8_t>(rng() & 0xFF);
    return p;
  }));
  // Every level of every face, as the half floats the map holds.
  auto prefilter = [&] {
    // A fresh cube on each call, so every call after the first must take its levels from the cache
    // file or draw them again.
    TextureCube cube("keep_", "png", true, false);
    cube.create_prefiltered_mipmaps();
    std::vector<uint16_t> halves;
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int level = 0, w = size; w > 0; w /= 2, ++level) {
      for (int f = 0; f < 6; ++f) {
        std::vector<uint16_t> face(static_cast<size_t>(w) * w * 3);
        // Half floats are read as raw 16-bit values, so comparisons between runs are bit for bit.
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, level, GL_RGB, GL_HALF_FLOAT, face.data());
        halves.insert(halves.end(), face.begin(), face.end());
      }
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return halves;
  };
  auto cache_files = [&] {
    std::vector<std::filesystem::path> files;
    // XDG_CACHE_HOME points at dir_, so the cache lands under dir_/oxtrelle.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "oxtrelle")) files.push_back(entry.path());
    return files;
  };
  auto inode = [](const std::filesystem::path& path) {
    struct stat st {};
    // A stat failure gives inode 0. An unchanged inode shows the file was not replaced by a newly
    // created one.
    return stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };

  const std::vector<uint16_t> drawn = prefilter();
  const auto files = cache_files();
  // Exactly one cache file for one cube.
  ASSERT_EQ(files.size(), 1u);
  const std::vector<unsigned char> kept = testsupport::ReadAll(files[0]);
  const ino_t first_inode = inode(files[0]);

  // Taken from the file: the same bits, and the file is not written again.
  EXPECT_EQ(prefilter(), drawn);
  EXPECT_EQ(inode(files[0]), first_inode);

  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> spoil;
  };
  const Case cases[] = {
      {"a value changed", [](std::vector<unsigned char>& b) { b[b.size() - 7] ^= 0x40; }},
      {"cut short", [](std::vector<unsigned char>& b) { b.resize(b.size() / 2); }},
      {"a byte too many", [](std::vector<unsigned char>& b) { b.push_back(0); }},
      {"only the header", [](std::vector<unsigned char>& b) { b.resize(32); }},
      {"empty", [](std::vector<unsigned char>& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bad = kept;
    c.spoil(bad);
    // The cache file is overwritten in place with the spoiled bytes before the next prefilter.
    testsupport::WriteAll(files[0], bad.data(), bad.size());
    EXPECT_EQ(prefilter(), drawn) << "drawn again";
    // The levels drawn again are written back byte for byte the same as the first copy.
    EXPECT_EQ(testsupport::ReadAll(files[0]), kept) << "and kept again";
    EXPECT_EQ(cache_files().size(), 1u) << "no temporary file is left";
  }
}

}  // namespace
