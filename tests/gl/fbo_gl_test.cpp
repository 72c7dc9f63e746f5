// Framebuffer objects on a real context: state saved and restored around bind, nesting,
// mip chains after unbind, resizing and multisampling with a resolve.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>

#include "gl/texture_gl_fixture.h"
#include "util/fbo/fbo.h"

namespace {

using FBOGL = texgl::GLFixture;
using Pixels = std::vector<uint8_t>;

// Builds n copies of one RGBA pixel as a flat byte vector, the shape ReadTexture returns for a
// uniform level; Repeat({255, 0, 0, 255}, 32) is 128 bytes, one 8x4 level.
Pixels Repeat(std::array<uint8_t, 4> c, int n) {
  Pixels p;
  for (int i = 0; i < n; ++i) p.insert(p.end(), c.begin(), c.end());
  return p;
}

// Reads the current viewport as x, y, width, height, so a whole viewport is compared in one
// expectation.
std::array<GLint, 4> Viewport() {
  std::array<GLint, 4> v{};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

// bind(true) sends drawing to the FBO, sets the viewport to its size and clears it; unbind must
// then put back the binding, viewport, draw buffer and read buffer seen at bind time.
TEST_F(FBOGL, BindSavesAndUnbindRestoresTheWindowState) {
  FBO fbo(64, 32, 1, 0);
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0) << "construction leaves framebuffer 0 bound";
  ASSERT_EQ(fbo.textures.size(), 1u);
  EXPECT_NE(fbo.depthBuffer, 0u);
  EXPECT_EQ(fbo.textures[0]->name, "FBO::texture");

  // Values unlike any default, so the restore after unbind can only match by bringing back what
  // was saved here.
  glViewport(10, 20, 300, 200);
  glDrawBuffer(GL_FRONT);
  glReadBuffer(GL_BACK);

  // The clear colour is set before bind(true), so red at the far corner (63, 31) shows that the
  // whole 64x32 attachment was cleared with it.
  glClearColor(1, 0, 0, 1);
  fbo.bind(true);
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.framebuffer));
  EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 64, 32}));
  // The FBO's pixel is read through its attachment; unbind is still expected to bring GL_BACK back
  // as the read buffer.
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(testsupport::ReadPixel(63, 31), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  fbo.unbind();

  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(Integer(GL_DRAW_BUFFER), GL_FRONT);
  EXPECT_EQ(Integer(GL_READ_BUFFER), GL_BACK);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{10, 20, 300, 200}));
  // -1 marks that nothing is saved; a second unbind relies on this to fail.
  EXPECT_EQ(fbo.savedFramebuffer, -1);

  // Level 3 of 64x32 is 8x4: it follows every unbind.
  const GLuint id = fbo.textures[0]->id;
  // 8x4 is 32 pixels, hence Repeat with 32.
  EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, id, 3, 8, 4), Repeat({255, 0, 0, 255}, 32));
  glClearColor(0, 1, 0, 1);
  fbo.bind(true);
  fbo.unbind();
  // Level 3 turning green after a second bind and unbind shows the mip chain is rebuilt on each
  // unbind, not only the first.
  EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, id, 3, 8, 4), Repeat({0, 255, 0, 255}, 32));
  // Rebuilding the mips must leave unit 0 active.
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
}

// Kind 2 gives the outer FBO three colour attachments; the inner one saves the outer's binding,
// and its unbind must restore the full list of draw buffers, not only the binding.
TEST_F(FBOGL, NestedBindRestoresTheOuterFramebufferWithAllItsDrawBuffers) {
  FBO outer(32, 32, 2, 0);  // three float colour attachments
  FBO inner(16, 16, 1, 0);
  ASSERT_EQ(outer.textures.size(), 3u);

  outer.bind(true);
  for (GLenum i = 0; i < 3; ++i) EXPECT_EQ(Integer(GL_DRAW_BUFFER0 + i), GLint(GL_COLOR_ATTACHMENT0 + i));
  inner.bind(true);
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(inner.framebuffer));
  // The saved binding is the outer framebuffer's name, stored as a signed value because -1 means
  // none.
  EXPECT_EQ(inner.savedFramebuffer, static_cast<int32_t>(outer.framebuffer));
  inner.unbind();

  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(outer.framebuffer));
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 32, 32}));
  for (GLenum i = 0; i < 3; ++i) EXPECT_EQ(Integer(GL_DRAW_BUFFER0 + i), GLint(GL_COLOR_ATTACHMENT0 + i));
  // A clear after the inner unbind still reaches every outer attachment.
  glClearColor(0, 0, 1, 1);
  // This clear goes to all three outer attachments only if the draw-buffer list was restored.
  glClear(GL_COLOR_BUFFER_BIT);
  outer.unbind();
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
  // The outer unbind returns to the window's viewport, which the test expects to be 640x480.
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 640, 480}));
  for (const auto& texture : outer.textures) {
    // Byte 2 is the blue channel of the first texel; every attachment must hold 255 from the blue
    // clear.
    EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, texture->id, 0, 32, 32)[2], 255);
  }
}

TEST_F(FBOGL, MisuseIsFatal) {
  FBO fbo(16, 16, 1, 0);
  // A second bind without an unbind in between is fatal; the one unbind after it still succeeds.
  fbo.bind(false);
  EXPECT_EQ(FatalMessage([&] { fbo.bind(false); }), "Assert failed");
  fbo.unbind();
  // That unbind reset the saved state to -1, so a second one is fatal and framebuffer 0 stays
  // bound.
  EXPECT_EQ(FatalMessage([&] { fbo.unbind(); }), "Assert failed") << "nothing saved to restore";
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);

  // Kind 1 has a single colour texture, so only index 0 is valid; 1 and -1 fall on either side of
  // it.
  EXPECT_EQ(FatalMessage([&] { fbo.bind_texture(1); }), "Invalid texture number");
  EXPECT_EQ(FatalMessage([&] { fbo.bind_texture(-1); }), "Invalid texture number");
  // Kind 1 has a depth renderbuffer, not a depth texture, so binding a depth texture fails, and so
  // does adding a second depth buffer.
  EXPECT_EQ(FatalMessage([&] { fbo.bind_depth_texture(); }), "No depth texture is created!");
  EXPECT_EQ(FatalMessage([&] { fbo.add_depth_buffer(); }), "Depth buffer already present!");
  // The kinds used in this file run from 1 to 5; 0 and 6 just outside are rejected at
  // construction.
  for (int kind : {0, 6}) {
    EXPECT_EQ(FatalMessage([&] { FBO bad(16, 16, kind, 0); }), "Unrecognized FBO type");
  }
}

// Kind 4 has a depth texture instead of a depth renderbuffer, and bind_depth_texture leaves unit 1
// active with that texture bound.
TEST_F(FBOGL, DepthTextureKindBindsItsDepthOnUnitOne) {
  FBO fbo(16, 16, 4, 0);
  ASSERT_TRUE(fbo.depthTexture);
  EXPECT_EQ(fbo.depthBuffer, 0u);
  EXPECT_EQ(fbo.depthTexture->name, "FBO::depth_texture");
  fbo.bind_depth_texture();
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(fbo.depthTexture->id));
  // Unit 0 is made active again so that later texture calls do not land on unit 1.
  glActiveTexture(GL_TEXTURE0);

  // Resizing also reallocates the depth texture, 32 wide here, and the framebuffer stays complete.
  fbo.resize(32, 8);
  EXPECT_EQ(fbo.depthTexture->width, 32u);
  fbo.bind(true);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  fbo.unbind();
}

TEST_F(FBOGL, ResizeRecreatesAttachmentsOnlyWhenNeeded) {
  FBO fbo(64, 64, 5, 0);
  const auto texture = fbo.textures[0];
  const GLuint first_id = texture->id;

  // The Texture object keeps its GL name through resizes, even one to a very different shape.
  fbo.resize(1, 500);
  fbo.resize(64, 64);
  EXPECT_EQ(texture->id, first_id);
  EXPECT_EQ(fbo.width, 64);

  // A second FBO is bound during the resize: the resize leaves framebuffer 0 bound, yet the second
  // FBO's unbind still restores the window's viewport.
  FBO other(8, 8, 1, 0);
  other.bind(false);
  fbo.resize(100, 50);
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0) << "resize leaves framebuffer 0 bound";
  EXPECT_EQ(fbo.width, 100);
  EXPECT_EQ(fbo.height, 50);
  EXPECT_EQ(texture->width, 100u);
  EXPECT_EQ(texture->height, 50u);
  other.unbind();  // its saved state is untouched by the resize
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 640, 480}));

  glClearColor(1, 1, 0, 1);
  fbo.bind(true);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  fbo.unbind();
  // The last four bytes are the top-right texel (99, 49); red 255 from the yellow clear shows the
  // clear covered the full new 100x50 size.
  EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, texture->id, 0, 100, 50)[100 * 50 * 4 - 4], 255);
}

// A width 16 above GL_MAX_TEXTURE_SIZE makes GL refuse the allocation, so the resize has to report
// failure.
TEST_F(FBOGL, IncompleteAfterResizeIsLoggedAtNormalLevel) {
  FBO fbo(16, 16, 5, 0);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  const int too_wide = max_size + 16;

  const bool verbose = LogVerboseEnabled();
  // Verbose logging is off, and restored afterwards, so the messages count only if they are logged
  // at the normal level.
  SetLogVerboseEnabled(false);
  ::testing::internal::CaptureStdout();
  fbo.resize(too_wide, 4);
  const std::string out = ::testing::internal::GetCapturedStdout();
  SetLogVerboseEnabled(verbose);
  // Every queued error is drained, so none is left over for later GL calls.
  while (glGetError() != GL_NO_ERROR) {
  }  // the refused texture size

  EXPECT_NE(out.find("Failed to resize FBO to " + std::to_string(too_wide) + "x4"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("FBO error: "), std::string::npos) << out;
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
}

TEST_F(FBOGL, MultisampledAttachmentsShareOneCountAndResolve) {
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  ASSERT_GE(max_samples, 2) << "the driver cannot multisample";

  // Kinds 1, 2 and 4 cover one colour texture, three colour textures, and a depth texture in place
  // of a depth renderbuffer.
  for (int kind : {1, 2, 4}) {
    SCOPED_TRACE(kind);
    FBO ms(32, 32, kind, 2);
    // With a driver maximum of 4 the test expects 4 samples although 2 were asked for; otherwise
    // at least 2 is enough.
    if (max_samples == 4) {
      EXPECT_EQ(ms.samples, 4);
    }
    ASSERT_GE(ms.samples, 2);
    // Each attachment's sample count is checked both on the Texture object and as GL allocated it;
    // all must equal the FBO's.
    for (const auto& texture : ms.textures) {
      EXPECT_EQ(texture->_tex_target, GLenum(GL_TEXTURE_2D_MULTISAMPLE));
      EXPECT_EQ(static_cast<int32_t>(texture->samples), ms.samples);
      GLint allocated = 0;
      glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture->id);
      glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &allocated);
      EXPECT_EQ(allocated, ms.samples);
    }
    // Kind 4 has no depth renderbuffer (depthBuffer is 0), so its depth texture's count is checked
    // instead.
    if (ms.depthBuffer != 0) {
      GLint allocated = 0;
      glBindRenderbuffer(GL_RENDERBUFFER, ms.depthBuffer);
      glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &allocated);
      EXPECT_EQ(allocated, ms.samples);
    } else {
      EXPECT_EQ(static_cast<int32_t>(ms.depthTexture->samples), ms.samples);
    }
  }

  FBO ms(32, 32, 1, 2);
  FBO resolved(32, 32, 5, 0);
  glClearColor(0, 0, 1, 1);
  ms.bind(true);
  ms.unbind();  // no mip chain for a multisampled texture: no GL error either
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Separate read and draw bindings let the blit resolve ms's samples into the single-sample
  // texture of the kind 5 FBO; the rectangles are equal, so no filtering happens.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ms.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer);
  glBlitFramebuffer(0, 0, 32, 32, 0, 0, 32, 32, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(texgl::ReadTexture(GL_TEXTURE_2D, resolved.textures[0]->id, 0, 32, 32),
            Repeat({0, 0, 255, 255}, 32 * 32));

  const int32_t samples = ms.samples;
  // A resize must keep the sample count chosen at construction.
  ms.resize(48, 48);
  EXPECT_EQ(ms.samples, samples);
  EXPECT_EQ(static_cast<int32_t>(ms.textures[0]->samples), samples);
  ms.bind(false);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  ms.unbind();
}

}  // namespace

// SharedScratchFBO hands out one FBO for each width, height and kind, and keeps it only while some
// user holds it.
TEST_F(FBOGL, ScratchBuffersAreSharedByKindAndSizeWhileHeld) {
  std::shared_ptr<FBO> a = SharedScratchFBO(64, 48, 1);
  std::shared_ptr<FBO> b = SharedScratchFBO(64, 48, 1);
  EXPECT_EQ(a, b) << "one buffer for every user of a kind and size";
  EXPECT_NE(SharedScratchFBO(64, 48, 4), a) << "another kind";
  EXPECT_NE(SharedScratchFBO(32, 48, 1), a) << "another size";
  EXPECT_EQ(a->width, 64);
  EXPECT_EQ(a->height, 48);

  // A weak reference watches the buffer without keeping it alive.
  const std::weak_ptr<FBO> held = a;
  a.reset();
  EXPECT_FALSE(held.expired()) << "still held by its other user";
  // b still holds it, so asking again returns that same buffer, not a new one.
  std::shared_ptr<FBO> c = SharedScratchFBO(64, 48, 1);
  EXPECT_EQ(c, held.lock());
  b.reset();
  c.reset();
  EXPECT_TRUE(held.expired()) << "freed with its last user";
}
