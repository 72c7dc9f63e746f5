// Off-screen render targets: a framebuffer object with one to three colour textures and a
// depth renderbuffer or texture, optionally multisampled, that remembers and restores the
// framebuffer state that was current when it was bound.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "util/texture/texture.h"

// The constructor's kind. 1: depth renderbuffer, one RGBA8 with mipmaps; 2: depth
// renderbuffer, three RGBA32F with mipmaps; 3: depth renderbuffer, one RGBA32F with
// mipmaps; 4: depth texture, one RGBA8 with mipmaps; 5: depth renderbuffer, one RGBA8
// without mipmaps. Anything else is fatal.
using FBOType = int;

class FBO {
 public:
  // samples 0 or 1: plain attachments; 2 or more: every attachment multisampled with the
  // same count, the largest the driver has up to the request (stored back in `samples`).
  FBO(int32_t width, int32_t height, FBOType kind, int32_t samples);
  ~FBO();
  FBO(const FBO&) = delete;
  FBO& operator=(const FBO&) = delete;

  // Saves framebuffer, draw and read buffers and viewport, binds this FBO for drawing
  // into all its colour textures with a full viewport, and clears when asked.
  void bind(bool clear);
  // Restores what bind saved, then rebuilds the mip chains.
  void unbind();
  // Re-creates every attachment at the new size; sizes below 2 and the current size do
  // nothing. Leaves framebuffer 0 bound.
  void resize(int32_t width, int32_t height);
  void bind_texture(int index);  // colour texture `index` on unit 0
  void bind_depth_texture();     // depth texture on unit 1
  void generate_mipmaps();

  void add_texture(GLenum internal_format, bool mipmaps);
  void add_depth_buffer();
  void add_depth_texture();
  bool check_fbo_status();

  int32_t width;
  int32_t height;
  int32_t samples;
  int32_t maxDrawBuffers = 0;
  GLuint framebuffer = 0;
  GLuint depthBuffer = 0;
  std::shared_ptr<Texture> depthTexture;
  std::vector<std::shared_ptr<Texture>> textures;
  int32_t savedFramebuffer = -1;  // -1 while not bound
  int32_t savedDrawBuffer = 0;
  int32_t savedReadBuffer = 0;
  std::array<int32_t, 4> savedViewport{};
  // Every draw buffer that was selected, so an outer FBO drawing to several attachments
  // gets all of them back after a nested bind.
  std::vector<int32_t> savedDrawBuffers;

 private:
  bool check_status(bool loud);
};

// The size a resize ends up with: drivers without non-power-of-two textures get a square
// of half the smallest power of two (from 2) not below the width.
std::pair<int32_t, int32_t> fbo_resize_target(int32_t width, int32_t height,
                                              bool non_power_of_two);

// Creating or resizing an FBO leaves framebuffer 0 bound. Code that does either while
// another framebuffer is bound (a scene drawing into the composition buffer) keeps the
// binding with one of these for the duration.
class KeepFramebufferBinding {
 public:
  KeepFramebufferBinding() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &_draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &_read);
  }
  ~KeepFramebufferBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(_draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(_read));
  }
  KeepFramebufferBinding(const KeepFramebufferBinding&) = delete;
  KeepFramebufferBinding& operator=(const KeepFramebufferBinding&) = delete;

 private:
  GLint _draw = 0;
  GLint _read = 0;
};

// A framebuffer whose picture lives only within one draw (a pre-pass that the same draw
// composites): every user of one kind and size shares it, as one draws at a time, and it
// lives while any of them holds it. A full-size buffer per 3D scene would cost each scene
// its memory and the clearing of fresh pages at loading.
std::shared_ptr<FBO> SharedScratchFBO(int32_t width, int32_t height, FBOType kind);
