// The generated image tree on a real context: pictures become textures through the
// player's loader, the cube sets meet without seams when GL itself picks the faces, and
// the diffuse map is the cosine-weighted light of the sky the renderer reflects.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "gl/texture_gl_fixture.h"
#include "support/gl_context.h"
#include "util/texture/texture.h"
#include "util/texture/texturecube.h"

namespace {

namespace fs = std::filesystem;

// Adds to the GL fixture a link named "data" in its working folder that points at the built
// generated/data folder, so relative paths like "data/common/..." resolve; SetUp first asserts
// that the folder exists.
class GeneratedAssetsGL : public texgl::GLFixture {
 protected:
  void SetUp() override {
    texgl::GLFixture::SetUp();
    // The fixture works in a fresh folder; the player reads "data/..." from there.
    const fs::path generated = fs::path(OXTRELLE_BINARY_DIR) / "generated/data";
    ASSERT_TRUE(fs::is_directory(generated)) << "build the oxtrelle-images target first";
    // A link, so nothing is copied; create_directory_symlink throws if the link cannot be made.
    fs::create_directory_symlink(generated, "data");
  }
};

using Dir = std::array<float, 3>;
using Rgb = std::array<int, 3>;

// What GL returns for `dirs` from cube map `cube` at level 0: one point per direction,
// drawn into the window and read back, so the face choice and orientation are GL's own.
std::vector<Rgb> SampleCube(GLuint cube, const std::vector<Dir>& dirs, GLint filter) {
  // Passes each point's position through unchanged and hands its direction to the fragment stage
  // as the lookup vector.
  static const char* kVertex =
      "#version 330 core\n"
      "layout(location = 0) in vec2 position;\n"
      "layout(location = 1) in vec3 direction;\n"
      "out vec3 v_direction;\n"
      "void main() { v_direction = direction; gl_Position = vec4(position, 0.0, 1.0); }\n";
  // textureLod at level 0 samples the base level only, with no mip selection.
  static const char* kFragment =
      "#version 330 core\n"
      "uniform samplerCube cube;\n"
      "in vec3 v_direction;\n"
      "out vec4 colour;\n"
      "void main() { colour = vec4(textureLod(cube, v_direction, 0.0).rgb, 1.0); }\n";
  // A failed compile is recorded as a test failure, but sampling carries on.
  auto shader = [](GLenum type, const char* text) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return s;
  };
  const GLuint program = glCreateProgram();
  const GLuint vs = shader(GL_VERTEX_SHADER, kVertex), fs_ = shader(GL_FRAGMENT_SHADER, kFragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs_);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs_);
  glUseProgram(program);
  // The sampler reads unit 0, the unit made active just below.
  glUniform1i(glGetUniformLocation(program, "cube"), 0);

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // The caller picks the filter: NEAREST for exact texels in the seam test, LINEAR for the diffuse
  // map.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, filter);
  // Without seamless filtering each lookup reads exactly one face.
  glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  // Without depth test or blending, each point's sampled colour is written unchanged.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glPointSize(1.0f);

  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // Interleaved vertices of 5 floats: 2 for position, then 3 for direction at byte offset 8, with
  // a stride of 20 bytes.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                        reinterpret_cast<const void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);

  auto& context = testsupport::GLTestContext::Get();
  const int w = context.width(), h = context.height();
  std::vector<Rgb> out;
  out.reserve(dirs.size());
  // Directions go in batches of w*h, one window pixel each; on a 640x480 window, the diffuse
  // test's 307200 directions fill exactly one batch.
  for (size_t first = 0; first < dirs.size(); first += size_t(w) * h) {
    const size_t count = std::min(dirs.size() - first, size_t(w) * h);
    std::vector<float> vertices;
    vertices.reserve(count * 5);
    for (size_t i = 0; i < count; ++i) {
      // Point i goes to pixel (i % w, i / w); the +0.5 centres it in the pixel before the map to
      // clip space -1..1.
      const int x = int(i % w), y = int(i / w);
      vertices.insert(vertices.end(), {(x + 0.5f) / w * 2 - 1, (y + 0.5f) / h * 2 - 1,
                                       dirs[first + i][0], dirs[first + i][1], dirs[first + i][2]});
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STREAM_DRAW);
    // The window is cleared before each batch, so no pixel from the last batch survives.
    context.Reset();
    glDrawArrays(GL_POINTS, 0, GLsizei(count));
    // Rows are read from the bottom, as y = i / w places them, so point i's colour starts at byte
    // i*4.
    const std::vector<uint8_t> pixels = testsupport::ReadPixels(0, 0, w, h);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = &pixels[i * 4];
      out.push_back({p[0], p[1], p[2]});
    }
  }
  // Everything created here is unbound and deleted, so repeated calls leave no objects behind.
  glBindVertexArray(0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glUseProgram(0);
  glDeleteProgram(program);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return out;
}

// Mean absolute channel difference, 0 to 255; (10, 20, 30) against (13, 20, 24) gives (3 + 0 + 6)
// / 3 = 3.
double Difference(const Rgb& a, const Rgb& b) {
  return (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2])) / 3.0;
}

// Each picture is loaded with its case's mipmap and repeat flags; bpp is checked on the loader's
// Texture, and the size as GL allocated level 0.
TEST_F(GeneratedAssetsGL, PicturesBecomeTexturesOfTheirOwnSize) {
  struct Case {
    const char* file;
    bool mipmaps, repeat;
    uint32_t width, height, bpp;
  };
  const Case cases[] = {
      {"data/common/images/zendrift_logo_16_9.png", false, false, 1280, 720, 24},
      {"data/common/images/own_particle_256.png", true, true, 256, 256, 32},
      {"data/effects/particle_emitter/smoke_particle_transparent.png", true, true, 256, 256, 32},
      {"data/effects/firesl/flames.jpg", false, true, 512, 512, 24},
      {"data/objects3d/textures/brdfLUT.png", false, false, 512, 512, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Texture t;
    ASSERT_TRUE(t.load(c.file, c.mipmaps, c.repeat, GL_LINEAR, GL_LINEAR));
    EXPECT_NE(t.id, 0u);
    EXPECT_EQ(t.bpp, c.bpp);
    glBindTexture(GL_TEXTURE_2D, t.id);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(uint32_t(w), c.width);
    EXPECT_EQ(uint32_t(h), c.height);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

// A file-name prefix, an extension and a flip flag, handed to TextureCube as they are.
struct CubeSet {
  const char* base;
  const char* extension;
  bool flip;
};
// As the renderer, the skybox effect and the scenes load them.
const CubeSet kSkies[] = {
    {"data/effects/skybox/spacescape_desat_nebula_complex/desat_nebula_complex_", "png", true},
    {"data/effects/skybox/spacescape_desat_lightened_nebula_complex/desat_nebula_complex_", "png",
     true},
    {"data/effects/skybox/spacescape_purple_nebula_complex/purple_nebula_complex_", "png", true},
    {"data/skybox/unity/Dark Night Part-2/DN2_05/Texture_flipped_horizontal/DN2_5_", "png", true},
};
// The diffuse map is a Radiance (.hdr) set, loaded without flipping.
const CubeSet kDiffuse = {"data/objects3d/environments/doge2/diffuse/diffuse_", "hdr", false};

TEST_F(GeneratedAssetsGL, CubeFacesMeetWithoutSeams) {
  std::vector<CubeSet> sets(std::begin(kSkies), std::end(kSkies));
  sets.push_back(kDiffuse);
  for (const CubeSet& set : sets) {
    SCOPED_TRACE(set.base);
    TextureCube cube(set.base, set.extension, set.flip, false);
    const int n = cube.width;
    // Face coordinates below assume square faces.
    ASSERT_EQ(cube.height, n);
    // For each of the twelve edges, points along it: the edge texel on either face, the
    // texel one further in on each face, and the far face's edge texel mirrored along
    // the edge, which a mis-oriented face would bring next to this one.
    const int along = 256;
    std::vector<Dir> dirs;
    // In face coordinates -1..1 a texel is 2/n wide, so 1 - 1/n is the centre of the outermost
    // texel and 1 - 3/n the centre of the next one in; for n = 512 these are about 0.998 and
    // 0.994.
    const float edge = 1.0f - 1.0f / n, inner = 1.0f - 3.0f / n;
    // a and b name the two axes that fix an edge and c the axis along it; 3 axis pairs times 4
    // sign pairs give the twelve edges.
    for (int a = 0; a < 3; ++a) {
      for (int b = a + 1; b < 3; ++b) {
        const int c = 3 - a - b;
        for (float sa : {-1.0f, 1.0f}) {
          for (float sb : {-1.0f, 1.0f}) {
            for (int i = 0; i < along; ++i) {
              // Centres of 256 equal steps from -1 to 1 along the edge.
              const float u = -1.0f + (2.0f * i + 1.0f) / along;
              auto point = [&](float pa, float pb, float pc) {
                Dir d{};
                d[a] = pa;
                d[b] = pb;
                d[c] = pc;
                dirs.push_back(d);
              };
              // Five points in the order the loop below reads them: 0 on the face of axis a, 1 on
              // the face of axis b, 2 and 3 one texel in from them, 4 like 1 but with u negated.
              point(sa, sb * edge, u);
              point(sa * edge, sb, u);
              point(sa, sb * inner, u);
              point(sa * inner, sb, u);
              point(sa * edge, sb, -u);
            }
          }
        }
      }
    }
    // 12 edges times 256 steps times 5 points is 15360 lookups.
    const std::vector<Rgb> s = SampleCube(cube.id, dirs, GL_NEAREST);
    double across = 0, within = 0, mirrored = 0;
    const size_t points = s.size() / 5;
    // across compares the two faces' edge texels, within compares the step one texel inwards
    // (averaged over both faces), and mirrored compares point 0 with point 4.
    for (size_t i = 0; i < s.size(); i += 5) {
      across += Difference(s[i], s[i + 1]);
      within += (Difference(s[i], s[i + 2]) + Difference(s[i + 1], s[i + 3])) / 2;
      mirrored += Difference(s[i], s[i + 4]);
    }
    across /= points;
    within /= points;
    mirrored /= points;
    std::printf("%s: across %.2f within %.2f mirrored %.2f\n", set.base, across, within,
                mirrored);
    // A seamless edge jumps no more than 1.5 times an ordinary step between texels, plus 1 of
    // slack for flat regions; within 4.0 allows across up to 7.0.
    EXPECT_LT(across, 1.5 * within + 1.0);
    EXPECT_GT(mirrored, 1.5 * across) << "too little structure for the check to mean anything";
  }
}

TEST_F(GeneratedAssetsGL, DiffuseMapIsTheLightenedSkyConvolved) {
  // The lightened nebula set, the sky the diffuse map is checked against.
  TextureCube sky(kSkies[1].base, kSkies[1].extension, kSkies[1].flip, false);
  TextureCube diffuse(kDiffuse.base, kDiffuse.extension, kDiffuse.flip, false);

  // Evenly spread directions (a Fibonacci lattice), each standing for the same solid angle.
  const int m = 640 * 480;
  std::vector<Dir> dirs;
  dirs.reserve(m);
  // The golden angle, about 2.4 radians, turns each point away from the one before.
  const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < m; ++i) {
    // z takes the midpoints of m equal bands from 1 to -1; bands of equal height have equal area
    // on a sphere, and r is the ring's radius at that height.
    const double z = 1.0 - (2.0 * i + 1.0) / m, r = std::sqrt(1.0 - z * z);
    dirs.push_back({float(r * std::cos(golden * i)), float(r * std::sin(golden * i)), float(z)});
  }
  const std::vector<Rgb> radiance = SampleCube(sky.id, dirs, GL_NEAREST);
  std::vector<std::array<double, 3>> linear(radiance.size());
  for (size_t i = 0; i < radiance.size(); ++i) {
    // Bytes become linear light through a 2.2 power; 128 becomes about 0.22.
    for (int c = 0; c < 3; ++c) linear[i][c] = std::pow(radiance[i][c] / 255.0, 2.2);
  }

  // The 26 directions of a cube's faces, edges and corners.
  std::vector<Dir> normals;
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      for (int z = -1; z <= 1; ++z) {
        // The zero vector has no direction and is skipped, which leaves 26.
        if (!x && !y && !z) continue;
        const float len = std::sqrt(float(x * x + y * y + z * z));
        normals.push_back({x / len, y / len, z / len});
      }
    }
  }
  const std::vector<Rgb> stored = SampleCube(diffuse.id, normals, GL_LINEAR);
  double lowest = 255, highest = 0;
  for (size_t k = 0; k < normals.size(); ++k) {
    const Dir& n = normals[k];
    std::array<double, 3> sum{};
    for (size_t i = 0; i < dirs.size(); ++i) {
      // Cosine between the normal and the sample direction; only the hemisphere facing the normal
      // adds light, weighted by that cosine.
      const double c = n[0] * dirs[i][0] + n[1] * dirs[i][1] + n[2] * dirs[i][2];
      if (c <= 0) continue;
      for (int ch = 0; ch < 3; ++ch) sum[ch] += linear[i][ch] * c;
    }
    SCOPED_TRACE(testing::Message() << "normal " << n[0] << ", " << n[1] << ", " << n[2]);
    for (int ch = 0; ch < 3; ++ch) {
      // (1/pi) * sum * (4 pi / m), then the loader's 1/2.2 curve for Radiance files.
      const double irradiance = sum[ch] * 4.0 / m;
      // Irradiance 0.25, for example, becomes 255 * 0.25^(1/2.2), about 136.
      const double expected = 255.0 * std::pow(irradiance, 1.0 / 2.2);
      // Up to 3 of 255 per channel is allowed.
      EXPECT_NEAR(stored[k][ch], expected, 3.0) << "channel " << ch;
      lowest = std::min(lowest, expected);
      highest = std::max(highest, expected);
    }
  }
  std::printf("expected diffuse values span %.1f .. %.1f\n", lowest, highest);
  // Expected values must spread more than 8 across the 26 normals.
  EXPECT_GT(highest - lowest, 8.0) << "a flat sky could not show a wrongly oriented map";
}

}  // namespace
