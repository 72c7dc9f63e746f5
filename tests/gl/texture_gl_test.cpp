// 2D textures on a real context: file loading by extension, integer and multisampled
// textures, updates, and the refusals that protect the GL upload.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <fmt/format.h>

#include "gl/texture_gl_fixture.h"
#include "support/test_images.h"
#include "util/texture/image_loader.h"
#include "util/texture/mip_chain.h"
#include "util/texture/texture.h"

namespace {

using testimages::Pixels;
using TextureGL = texgl::GLFixture;

// Fills w*h*channels bytes with 5 + 11*i, truncated to a byte, so neighbouring bytes always differ
// and any row swap or channel slip shows. For example bytes 0, 1 and 2 are 5, 16 and 27, and byte
// 23 wraps from 258 to 2.
Pixels Ramp(int w, int h, int channels) {
  Pixels p(static_cast<size_t>(w) * h * channels);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(5 + i * 11);
  return p;
}

// Appends an opaque alpha of 255 to each RGB triple. That matches what glGetTexImage returns in
// GL_RGBA for an RGB texture. The input size must be a multiple of 3.
Pixels Rgba(const Pixels& rgb) {
  Pixels out;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  }
  return out;
}

// Reads from whichever texture is bound to `target` when called, so the result depends on the
// binding that the previous GL call left behind.
GLint TexParameter(GLenum target, GLenum name) {
  GLint v = 0;
  glGetTexParameteriv(target, name, &v);
  return v;
}

TEST_F(TextureGL, LoadsByExtensionAndUploadsWhatItKeeps) {
  constexpr int w = 3, h = 2;
  const Pixels rgb = Ramp(w, h, 3);
  // The same rows in reverse order, stored bottom row first. For h = 2 that is the second 9-byte
  // row followed by the first.
  Pixels bottom_first(rgb.begin() + w * 3, rgb.end());
  bottom_first.insert(bottom_first.end(), rgb.begin(), rgb.begin() + w * 3);
  ASSERT_TRUE(testimages::WritePng("ramp.png", w, h, 3, 8, rgb));
  ASSERT_TRUE(testimages::WriteBmp("ramp.bmp", w, h, rgb));
  // RGBE with exponent 136 gives value = mantissa / 1, so 1.0 on every channel -> 255.
  const Pixels rgbe = {1, 1, 1, 136, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(testimages::WriteHdr("sky.hdr", w, h, rgbe));

  {
    // ReadTexture below binds png.id, which is what makes the TexParameter queries that follow
    // describe this texture.
    Texture png("ramp.png");  // mipmaps and repeat on
    EXPECT_EQ(png.name, "ramp.png");
    // The kept copy is flipped to GL's bottom-up row order, and the readback on the next line
    // shows that the same bytes were uploaded.
    EXPECT_EQ(png.imageData, bottom_first);
    EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, png.id, 0, w, h), Rgba(bottom_first));
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    GLfloat max_anisotropy = 0, anisotropy = 0;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_anisotropy);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    // Anisotropic filtering is set to the driver's own maximum, whatever that is.
    EXPECT_EQ(anisotropy, max_anisotropy);
    GLint level1 = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
    // GL sizes level 1 as max(1, floor(3 / 2)) = 1, so a width of 1 shows that the level exists
    // and the chain was built.
    EXPECT_EQ(level1, 1) << "mip chain built";
  }
  {
    // With the two flags off, the filters passed are kept, and edges clamp instead of repeating.
    Texture bmp("ramp.bmp", false, false, GL_NEAREST, GL_NEAREST);
    EXPECT_EQ(bmp.imageData, bottom_first);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
  }
  {
    // Radiance files keep the pixels as decoded: 3 bytes per pixel, with the file's top row first.
    Texture hdr("sky.hdr", false, false);
    ASSERT_EQ(hdr.imageData.size(), static_cast<size_t>(w * h * 3));
    // The only non-zero RGBE pixel is the file's top-left one, so 255 at byte 0 and 0 at byte w*3
    // show that the rows were not flipped.
    EXPECT_EQ(hdr.imageData[0], 255) << "the first stored row is the file's top row";
    EXPECT_EQ(hdr.imageData[w * 3], 0);
  }
}

TEST_F(TextureGL, RefusalsEndTheProgramWithTheirMessages) {
  ASSERT_TRUE(testimages::WritePng("upper.PNG", 2, 2, 3, 8, Ramp(2, 2, 3)));
  ASSERT_TRUE(testimages::WritePng("fine.png", 2, 2, 3, 8, Ramp(2, 2, 3)));

  // The file exists and is a valid PNG, so the refusal comes from its upper-case extension not
  // being matched.
  EXPECT_EQ(FatalMessage([] { Texture t("upper.PNG"); }), "Failed to load texture upper.PNG");
  EXPECT_EQ(FatalMessage([] { Texture t(""); }), "Tried to load Texture with empty filename");

  Texture loaded("fine.png");
  // A texture loaded from a file already has a GL object, so a second create is refused.
  EXPECT_EQ(FatalMessage([&] { loaded.create(); }),
            "Attempt to create an already initialized texture!");
  // Resizing is refused while the texture holds pixels.
  EXPECT_EQ(FatalMessage([&] { loaded.resize(4, 4); }),
            "Attempted to resize a texture with imageData not null");

  Texture blank;
  // A texture that was never created has nothing to resize.
  EXPECT_EQ(FatalMessage([&] { blank.resize(4, 4); }),
            "Attempted to resize a texture that is not initialized!");
  blank.internalFormat = 0x1234;
  // The unknown internal format is named in hex in the message.
  EXPECT_EQ(FatalMessage([&] { blank.create(); }), "Unrecognized texture format 0x1234!");

  // Hand-set fields whose pixels fall short of the size would make GL read past them.
  Texture short_pixels;
  short_pixels.name = "short";
  short_pixels.width = short_pixels.height = 4;
  short_pixels.format = GL_RGBA;
  short_pixels.internalFormat = GL_RGBA8;
  short_pixels.imageData.assign(10, 0);
  // A 4x4 RGBA texture needs 4*4*4 = 64 bytes but only 10 are given. 0x1908 is GL_RGBA.
  EXPECT_EQ(FatalMessage([&] { short_pixels.create(); }),
            "Texture short: 10 bytes of pixels for 4x4 in format 0x1908");
  // The refusal comes before any GL object is made, so the id stays 0.
  EXPECT_EQ(short_pixels.id, 0u);

  const Pixels four(2 * 2 * 2);
  // Two channels give 16 bits per pixel, which the constructor refuses by name.
  EXPECT_EQ(FatalMessage([&] { Texture t("g", four, 2, 2, 2, false, false, GL_LINEAR, GL_LINEAR); }),
            "Unsupported bpp 16");
  // Three channels of 2x2 need 12 bytes, but `four` has only 8.
  EXPECT_EQ(FatalMessage([&] { Texture t("g", four, 3, 2, 2, false, false, GL_LINEAR, GL_LINEAR); }),
            "Assert failed");
}

TEST_F(TextureGL, APictureWiderThanTheDriversLargestTextureIsRefusedBeforeDecoding) {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  ASSERT_GT(side, 0);
  // A BMP header for (side + 1) x 1 pixels of 24 bits, and no pixels.
  Pixels bmp(54, 0);
  // Writes `v` little-endian in `bytes` bytes. For example put(2, 54, 4) stores 0x36 0 0 0.
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The standard BMP header fields: the magic, the file size and pixel offset (both 54, the header
  // alone), an info header of 40 bytes, the width, a height of 1, one plane and 24 bits per pixel.
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, 54, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(side) + 1, 4);
  put(22, 1, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  Texture t;
  // The buffer has no pixel bytes, so the expected size message shows that the width is checked
  // against GL_MAX_TEXTURE_SIZE before any decoding.
  EXPECT_EQ(FatalMessage([&] { load_image_from_memory(t, "wide.bmp", bmp, true); }),
            fmt::format("Failed to load image wide.bmp\nFailure reason: {} x 1 pixels is larger than the largest "
                        "texture, {} x {}",
                        side + 1, side, side));
}

TEST_F(TextureGL, DecodedPixelsAndMemoryImagesBecomeTextures) {
  const Pixels rgba = Ramp(2, 2, 4);
  Texture from_pixels("albedo", rgba, 4, 2, 2, true, true, GL_NEAREST_MIPMAP_LINEAR,
                      GL_NEAREST_MIPMAP_LINEAR);
  // Textures built from a buffer get their name wrapped in "CreatedFromBuffer[...]".
  EXPECT_EQ(from_pixels.name, "CreatedFromBuffer[albedo]");
  // 4 channels give 32 bits per pixel.
  EXPECT_EQ(from_pixels.bpp, 32u);
  EXPECT_EQ(from_pixels.format, GLenum(GL_RGBA));
  // Buffer pixels are uploaded in the order given, with no row flip.
  EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, from_pixels.id, 0, 2, 2), rgba) << "no flip";
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR)
      << "mipmaps override the filters asked for";

  ASSERT_TRUE(testimages::WritePng("chart.png", 2, 2, 4, 8, rgba));
  Texture chart;
  // A decoded file in memory is flipped like a file on disk. The name passed is kept as it is, not
  // the file's own name.
  ASSERT_TRUE(chart.load_from_memory("asciichart.png", testsupport::ReadAll("chart.png"), false,
                                     false, GL_NEAREST, GL_NEAREST));
  EXPECT_EQ(chart.name, "asciichart.png");
  // A 2x2 RGBA row is 8 bytes, so swapping at byte 8 swaps the two rows.
  Pixels flipped(rgba.begin() + 8, rgba.end());
  flipped.insert(flipped.end(), rgba.begin(), rgba.begin() + 8);
  EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, chart.id, 0, 2, 2), flipped);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

TEST_F(TextureGL, IntegerTextureTakesWholeFrameUpdates) {
  // The shape of the ASCII engine's frame texture, smaller.
  Texture frame;
  frame.name = "frame";
  frame.width = 5;
  frame.height = 3;
  frame.bpp = 32;
  frame.format = GL_RGBA_INTEGER;
  frame.internalFormat = GL_RGBA8UI;
  frame.min_filter = frame.mag_filter = GL_NEAREST;
  // Created with no pixels: GL storage is allocated but imageData stays empty.
  ASSERT_TRUE(frame.create());

  // An integer texture must be read back with an integer client format; GL_RGBA would be an
  // invalid operation.
  auto read_back = [&] {
    Pixels p(5 * 3 * 4);
    glBindTexture(GL_TEXTURE_2D, frame.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, p.data());
    return p;
  };
  const Pixels first = Ramp(5, 3, 4);
  frame.update(first);
  EXPECT_EQ(read_back(), first);
  // The bytes reversed, so every texel changes between the two updates.
  Pixels second(first.rbegin(), first.rend());
  frame.update(second, 5, 3);
  EXPECT_EQ(read_back(), second);
  EXPECT_TRUE(frame.imageData.empty()) << "made without pixels, it keeps none";

  // One byte short of 5*3*4 = 60 is refused.
  EXPECT_EQ(FatalMessage([&] { frame.update(Pixels(5 * 3 * 4 - 1)); }), "Assert failed");
  // 3x5 has the same 60 bytes as 5x3, so update checks the dimensions and not only the byte count.
  EXPECT_EQ(FatalMessage([&] { frame.update(first, 3, 5); }), "Assert failed");

  Texture rgb("rgb", Ramp(2, 2, 3), 3, 2, 2, false, false, GL_LINEAR, GL_LINEAR);
  // An RGB texture is refused an RGBA-sized buffer.
  EXPECT_EQ(FatalMessage([&] { rgb.update(Pixels(2 * 2 * 4)); }), "Assert failed");
}

TEST_F(TextureGL, UpdateKeepsTheCopyAndRebuildsMipmaps) {
  Texture t("copy", testimages::Solid(2, 2, {0, 0, 0, 255}), 4, 2, 2, true, false, GL_LINEAR,
            GL_LINEAR);
  const Pixels white = testimages::Solid(2, 2, {255, 255, 255, 255});
  // Level 1 of a 2x2 texture is a single texel. It turns white only if update rebuilds the mip
  // chain; otherwise it would stay black.
  t.update(white);
  EXPECT_EQ(t.imageData, white);
  EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, t.id, 1, 1, 1), Pixels({255, 255, 255, 255}));
}

TEST_F(TextureGL, MultisampledTargetGetsWhatTheDriverHasAndNoSamplerState) {
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  ASSERT_GE(max_samples, 2) << "the driver cannot multisample";

  Texture t;
  // Mipmaps asked for: a multisampled texture must still get no mip chain.
  ASSERT_TRUE(t.create_multisampled(16, 8, 2, true, GL_RGBA8));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(t.name, "create_multisampled");
  EXPECT_EQ(t._tex_target, GLenum(GL_TEXTURE_2D_MULTISAMPLE));
  GLint allocated = 0;
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t.id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &allocated);
  // `samples` records what the driver allocated, which can be more than was asked for.
  EXPECT_EQ(static_cast<uint32_t>(allocated), t.samples);
  EXPECT_GE(t.samples, 2u);
  if (max_samples == 4) {
    EXPECT_EQ(t.samples, 4u) << "llvmpipe offers 4 for any request of 2+";
  }

  const uint32_t kept = t.samples;
  // Resizing reallocates with the recorded sample count, so it does not fall back to the count
  // first asked for.
  ASSERT_TRUE(t.resize(32, 32));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(t.samples, kept);
  GLint width = 0;
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t.id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 32);
  // Multisampled textures cannot take pixel updates.
  EXPECT_EQ(FatalMessage([&] { t.update(Pixels(32 * 32 * 4)); }), "Assert failed");
}

TEST_F(TextureGL, DestroyingReportsAPendingGLError) {
  EXPECT_STREQ(gl_error_string(GL_NO_ERROR), "GL_NO_ERROR");
  EXPECT_STREQ(gl_error_string(GL_INVALID_OPERATION), "GL_INVALID_OPERATION");
  EXPECT_STREQ(gl_error_string(GL_OUT_OF_MEMORY), "GL_OUT_OF_MEMORY");
  EXPECT_STREQ(gl_error_string(0x1234), "Unknown GL error");

  // The verbose setting is saved and restored so that the test leaves the global log state as it
  // found it.
  const bool verbose = LogVerboseEnabled();
  SetLogVerboseEnabled(false);  // the line is written at normal level
  ::testing::internal::CaptureStdout();
  {
    Texture victim;
    victim.name = "victim";
    // This leaves an error pending, which the destructor of `victim` finds with glGetError when
    // the block closes. That also clears it, so TearDown sees GL_NO_ERROR.
    glEnable(0x7FFF);  // not a capability: GL_INVALID_ENUM
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  SetLogVerboseEnabled(verbose);
  // The message names both the error and the texture.
  EXPECT_NE(out.find("GL_INVALID_ENUM while destroying texture victim"), std::string::npos)
      << out;
}

}  // namespace

namespace {

// Every level below 0 of the bound 2D texture, in the client format, GL_UNPACK-packed.
std::vector<Pixels> LowerLevels(GLuint id, int w, int h, GLenum format, int components) {
  // Halves each side, never below 1, until both are 1. For example 128x32 gives 64x16, 32x8, 16x4,
  // 8x2, 4x1, 2x1 and 1x1, which is 7 levels.
  std::vector<Pixels> levels;
  glFinish();  // see texgl::ReadTexture
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows of odd byte widths, such as a 1-wide RGB level, would otherwise be padded to 4 bytes and
  // misread.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int level = 1; w > 1 || h > 1; ++level) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    Pixels p(static_cast<size_t>(w) * h * components);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, p.data());
    levels.push_back(std::move(p));
  }
  return levels;
}

}  // namespace

TEST_F(TextureGL, MipLevelsMadeOnTheCpuAreTheDriversOwn) {
  // Noise: neighbouring texels differ, so the rounding of every mean is exercised.
  struct Case { int w, h; GLenum format; GLint internal; int components; };
  // The cases mix square, wide, tall and 1-wide sizes with 1 to 4 channels.
  const Case cases[] = {{64, 64, GL_RGBA, GL_RGBA8, 4}, {128, 32, GL_RGB, GL_RGB8, 3},
                        {1, 16, GL_RGBA, GL_RGBA8, 4},  {32, 1, GL_RED, GL_R8, 1},
                        {8, 64, GL_RG, GL_RG8, 2}};
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}x{} with {} components", c.w, c.h, c.components));
    Pixels pixels(static_cast<size_t>(c.w) * c.h * c.components);
    // A linear congruential generator whose top byte is kept. The seed carries over between cases,
    // so each case gets fresh noise.
    for (auto& v : pixels) v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    GLuint ids[2] = {};
    glGenTextures(2, ids);
    // Tightly packed client rows are read as written, whatever the row's byte width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLuint id : ids) {
      glBindTexture(GL_TEXTURE_2D, id);
      glTexImage2D(GL_TEXTURE_2D, 0, c.internal, c.w, c.h, 0, c.format, GL_UNSIGNED_BYTE,
                   pixels.data());
    }
    // Two textures hold the same level 0: one is filled by the driver, the other by
    // UploadMipChain.
    glBindTexture(GL_TEXTURE_2D, ids[0]);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, ids[1]);
    ASSERT_TRUE(UploadMipChain(GL_TEXTURE_2D, c.internal, c.format, pixels.data(), c.w, c.h));
    const std::vector<Pixels> driver = LowerLevels(ids[0], c.w, c.h, c.format, c.components);
    const std::vector<Pixels> ours = LowerLevels(ids[1], c.w, c.h, c.format, c.components);
    ASSERT_EQ(ours.size(), driver.size());
    for (size_t level = 0; level < ours.size(); ++level) {
      int worst = 0;
      for (size_t i = 0; i < ours[level].size(); ++i)
        worst = std::max(worst, std::abs(int{ours[level][i]} - int{driver[level][i]}));
      // Exact equality is required; no rounding difference is tolerated at any level.
      EXPECT_EQ(worst, 0) << "level " << level + 1;
    }
    glDeleteTextures(2, ids);
  }
  // Sizes that do not halve exactly, and integers, which are not averaged, are left to the
  // driver.
  const Pixels some(12 * 8 * 4, 7);
  // 12x8 halves to 6x4 and then 3x2, which cannot halve exactly, so the chain is refused.
  EXPECT_FALSE(UploadMipChain(GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, some.data(), 12, 8));
  // Integer formats are refused even at a size that halves exactly.
  EXPECT_FALSE(UploadMipChain(GL_TEXTURE_2D, GL_RGBA8UI, GL_RGBA_INTEGER, some.data(), 4, 4));
  // A zero side does not count as halving exactly.
  EXPECT_FALSE(HalvesExactly(0, 4));
}
