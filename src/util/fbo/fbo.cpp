/*
 * Builds and drives off-screen framebuffers. The constructor turns a kind into a layout, checks
 * the driver's draw-buffer limit and settles one sample count for all attachments. It then creates
 * the framebuffer, attaches depth and colour storage while it is bound, checks completeness and
 * binds framebuffer 0. bind saves the caller's framebuffer, draw and read buffers and viewport
 * into the FBO's saved fields, and unbind restores them and regenerates the mip chains, so each
 * bind must be matched by one unbind before the next. resize re-creates the attachments in place,
 * and SharedScratchFBO hands out one shared instance per size and kind while any holder keeps it
 * alive.
 */
#include "util/fbo/fbo.h"

#include <map>
#include <tuple>

#include "util/log.h"

namespace {

// Size of bind's fixed draw-buffer array and the most colour textures any kind asks for (kind 2
// has three); the constructor refuses drivers that offer fewer.
constexpr int kMaxBoundDrawBuffers = 3;

// Creates one attachment texture: single-sampled with edge clamping and linear filters, or
// multisampled with the framebuffer's sample count.
bool CreateAttachment(Texture& texture, const char* name, int width, int height, int samples,
                      GLenum internal_format, bool mipmaps) {
  // Two or more samples take the multisampled path, which is given only size, count, mipmap flag
  // and format; the fields set below apply to single-sampled textures.
  if (samples >= 2) {
    return texture.create_multisampled(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                       static_cast<uint32_t>(samples), mipmaps, internal_format);
  }
  texture.name = name;
  texture.width = static_cast<uint32_t>(width);
  texture.height = static_cast<uint32_t>(height);
  texture.mipmaps = mipmaps;
  texture._wrap_mode = GL_CLAMP_TO_EDGE;
  texture.format = GL_RGBA;
  texture.internalFormat = internal_format;
  texture.bpp = 32;
  texture.min_filter = GL_LINEAR;
  texture.mag_filter = GL_LINEAR;
  return texture.create();
}

struct KindLayout {
  bool depth_texture;
  int colour_count;
  GLenum colour_format;
  bool mipmaps;
};

// Validated before any GL name exists, so a bad kind leaks nothing.
KindLayout LayoutOf(FBOType kind) {
  switch (kind) {
    case 1: return {false, 1, GL_RGBA8, true};
    case 2: return {false, 3, GL_RGBA32F, true};
    case 3: return {false, 1, GL_RGBA32F, true};
    case 4: return {true, 1, GL_RGBA8, true};
    case 5: return {false, 1, GL_RGBA8, false};
    default: OX_EXIT("Unrecognized FBO type");
  }
}

// Returns nullptr for any status not listed, so check_status prints the raw value in hex instead.
const char* StatusName(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return nullptr;
  }
}

}  // namespace

std::pair<int32_t, int32_t> fbo_resize_target(int32_t width, int32_t height,
                                              bool non_power_of_two) {
  if (non_power_of_two) return {width, height};
  // Counting in 64 bits keeps the doubling from overflowing for widths near the int32 limit. e.g.
  // for width 600, size runs 2, 4, ..., 1024, the first value not below 600, and the result is
  // 512x512; width 512 gives 256x256. The height is not used on this path.
  int64_t size = 2;
  while (size < width) size *= 2;
  const auto half = static_cast<int32_t>(size / 2);
  return {half, half};
}

FBO::FBO(int32_t w, int32_t h, FBOType kind, int32_t sample_count)
    : width(w), height(h), samples(sample_count) {
  LogVerbose("Creating FBO type {}, {}x{}, {} samples", kind, width, height, samples);
  const KindLayout layout = LayoutOf(kind);

  // The limit is also stored for add_texture and for bind, which saves every draw buffer.
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
  if (maxDrawBuffers < kMaxBoundDrawBuffers) {
    OX_EXITF("GL_MAX_DRAW_BUFFERS is {}, which just ain't gonna cut it. You must have {} for "
             "this ride.",
             maxDrawBuffers, kMaxBoundDrawBuffers);
  }

  // One count for every attachment: GL refuses a framebuffer whose attachments differ.
  if (samples >= 2) {
    const GLenum depth_target =
        layout.depth_texture ? GL_TEXTURE_2D_MULTISAMPLE : GL_RENDERBUFFER;
    // The depth attachment's target and format are asked about together with the colour format, so
    // the chosen count suits each attachment.
    samples = static_cast<int32_t>(
        choose_sample_count(static_cast<uint32_t>(samples),
                            {{depth_target, GL_DEPTH_COMPONENT},
                             {GL_TEXTURE_2D_MULTISAMPLE, layout.colour_format}}));
    // A result of 1 is stored as 0, so every later samples < 2 test takes the plain path.
    if (samples < 2) samples = 0;
    LogVerbose("    using {} samples for framebuffer", samples);
  }

  glGenFramebuffers(1, &framebuffer);
  // The add_* methods attach to whatever framebuffer is bound, so this one must be bound before
  // any of them runs.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  LogVerbose("  created buffer object");

  if (layout.depth_texture) add_depth_texture();
  else add_depth_buffer();
  for (int i = 0; i < layout.colour_count; ++i) add_texture(layout.colour_format, layout.mipmaps);

  if (!check_fbo_status()) OX_EXITF("Failed to create FBO of size {}x{}!", width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Also marks the FBO as not bound, which bind requires.
  savedFramebuffer = -1;
}

std::shared_ptr<FBO> SharedScratchFBO(int32_t width, int32_t height, FBOType kind) {
  // Weak pointers keep no FBO alive: once all users of an entry have released it, the entry
  // expires and the next request for that key builds a new FBO.
  static std::map<std::tuple<int32_t, int32_t, FBOType>, std::weak_ptr<FBO>> shared;
  std::weak_ptr<FBO>& slot = shared[{width, height, kind}];
  std::shared_ptr<FBO> fbo = slot.lock();
  if (!fbo) {
    // Dropping expired entries can erase this key's own entry and leave `slot` dangling, so the
    // new pointer is stored through a fresh lookup and not through `slot`.
    std::erase_if(shared, [](const auto& entry) { return entry.second.expired(); });
    // Shared buffers are always single-sampled.
    fbo = std::make_shared<FBO>(width, height, kind, 0);
    shared[{width, height, kind}] = fbo;
  }
  return fbo;
}

FBO::~FBO() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (depthBuffer != 0) glDeleteRenderbuffers(1, &depthBuffer);
  depthBuffer = 0;
  // Only drops this FBO's references; a Texture still held elsewhere through its shared pointer
  // lives on.
  textures.clear();
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  framebuffer = 0;
  depthTexture.reset();
}

void FBO::add_depth_buffer() {
  // Only one renderbuffer is kept; resize deletes and zeroes it before calling this again.
  if (depthBuffer != 0) OX_EXIT("Depth buffer already present!");
  LogVerbose("  add_depth_buffer, samples: {}", samples);
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  // Plain storage when samples is below 2, which after the constructor means 0.
  if (samples < 2) {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
  } else {
    LogVerbose("    using {} samples for depth buffer", samples);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT, width,
                                     height);
  }
  // Attaches to the currently bound framebuffer, so callers bind it first.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
}

void FBO::add_depth_texture() {
  if (depthTexture) OX_EXIT("Trying to add depth texture to an FBO that already has one!");
  auto texture = std::make_shared<Texture>();
  const bool created = CreateAttachment(*texture, "FBO::depth_texture", width, height, samples,
                                        GL_DEPTH_COMPONENT, false);
  if (!created) {
    OX_EXITF("Failed to create {}x{} texture for FBO {} depth attachment", width, height,
             framebuffer);
  }
  // Stored only after creation succeeds; the attachment uses the texture's own target, so
  // single-sampled and multisampled textures each attach with the target they were created with.
  depthTexture = texture;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, texture->_tex_target,
                         texture->id, 0);
}

void FBO::add_texture(GLenum internal_format, bool mipmaps) {
  LogVerbose("  add_texture type {}, mip: {}", internal_format, mipmaps);
  // The current count becomes both the attachment number and the index in textures; e.g. the third
  // texture goes to GL_COLOR_ATTACHMENT2.
  const auto n = static_cast<int32_t>(textures.size());
  if (n >= maxDrawBuffers) {
    OX_EXITF("Can not add colour attachment {}: {} already present, GL_MAX_DRAW_BUFFERS is {}",
             n, n, maxDrawBuffers);
  }
  auto texture = std::make_shared<Texture>();
  textures.push_back(texture);
  const bool created =
      CreateAttachment(*texture, "FBO::texture", width, height, samples, internal_format, mipmaps);
  if (!created) {
    OX_EXITF("Failed to create {}x{} texture for FBO {} color attachment {}", width, height,
             framebuffer, n);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(n),
                         texture->_tex_target, texture->id, 0);
}

bool FBO::check_fbo_status() { return check_status(false); }

// Any status other than complete returns false; loud always logs it, quiet logs it only at verbose
// level.
bool FBO::check_status(bool loud) {
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return true;
  const char* status_name = StatusName(status);
  const std::string line = status_name ? fmt::format("FBO error: {}", status_name)
                                       : fmt::format("FBO error: Unknown error {:#x}", status);
  if (loud) Log("{}", line);
  else LogVerbose("{}", line);
  return false;
}

void FBO::bind(bool clear) {
  // A second bind before unbind would overwrite the saved state and leave no way back to the outer
  // framebuffer.
  if (savedFramebuffer >= 0) OX_EXIT("Assert failed");
  if (textures.size() > static_cast<size_t>(kMaxBoundDrawBuffers)) {
    OX_EXITF("Can only draw to {} buffers at a time here", kMaxBoundDrawBuffers);
  }

  GLint value = 0;
  // Only the draw binding is saved; unbind binds it to both the draw and the read target.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
  savedFramebuffer = value;
  glGetIntegerv(GL_DRAW_BUFFER, &savedDrawBuffer);
  glGetIntegerv(GL_READ_BUFFER, &savedReadBuffer);
  glGetIntegerv(GL_VIEWPORT, savedViewport.data());
  // Every draw-buffer slot the driver has is read, not only the ones this FBO uses, so an outer
  // target that draws to several attachments gets all of them back.
  savedDrawBuffers.assign(static_cast<size_t>(maxDrawBuffers), GL_NONE);
  for (int32_t i = 0; i < maxDrawBuffers; ++i) {
    glGetIntegerv(GL_DRAW_BUFFER0 + static_cast<GLenum>(i), &savedDrawBuffers[i]);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLenum buffers[kMaxBoundDrawBuffers];
  for (size_t i = 0; i < textures.size(); ++i) {
    buffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
  }
  // Selects one draw buffer per colour texture; e.g. three textures draw to attachments 0, 1 and 2
  // in that order.
  glDrawBuffers(static_cast<GLsizei>(textures.size()), buffers);
  glViewport(0, 0, width, height);
  if (clear) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT |
            GL_STENCIL_BUFFER_BIT);
  }
}

void FBO::unbind() {
  // Restoring state that was never saved would bind garbage.
  if (savedFramebuffer < 0) OX_EXIT("Assert failed");
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));

  // used ends one past the last saved slot that is not GL_NONE; e.g. {COLOR0, COLOR1, NONE} gives
  // 2, and both buffers are restored with glDrawBuffers.
  size_t used = 0;
  for (size_t i = 0; i < savedDrawBuffers.size(); ++i) {
    if (savedDrawBuffers[i] != GL_NONE) used = i + 1;
  }
  if (used > 1) {
    std::vector<GLenum> buffers(savedDrawBuffers.begin(), savedDrawBuffers.begin() + used);
    glDrawBuffers(static_cast<GLsizei>(used), buffers.data());
  } else {
    // With one attachment in use or none, the single-buffer call restores the saved draw buffer;
    // this also covers the default framebuffer's buffers.
    glDrawBuffer(static_cast<GLenum>(savedDrawBuffer));
  }
  glReadBuffer(static_cast<GLenum>(savedReadBuffer));
  glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  savedFramebuffer = -1;
  // Runs after drawing has finished, so the mip chains reflect what was drawn during the bind.
  generate_mipmaps();
}

void FBO::generate_mipmaps() {
  for (size_t i = 0; i < textures.size(); ++i) {
    const Texture& texture = *textures[i];
    // Skips multisampled textures and textures without mipmaps.
    if (!texture.mipmaps || texture._tex_target != GL_TEXTURE_2D) continue;
    bind_texture(static_cast<int>(i));
    glGenerateMipmap(texture._tex_target);
  }
  // Leaves unit 0 active even when no texture had a mip chain to build.
  glActiveTexture(GL_TEXTURE0);
}

void FBO::bind_texture(int index) {
  if (index < 0 || static_cast<size_t>(index) >= textures.size()) {
    OX_EXIT("Invalid texture number");
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(textures[index]->_tex_target, textures[index]->id);
}

void FBO::bind_depth_texture() {
  if (!depthTexture) OX_EXIT("No depth texture is created!");
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(depthTexture->_tex_target, depthTexture->id);
}

void FBO::resize(int32_t w, int32_t h) {
  // Sizes below 2 in either direction are ignored, and so is a target equal to the current size,
  // so repeated calls with the same window size cost nothing.
  if (w < 2 || h < 2) return;
  const auto [new_width, new_height] =
      fbo_resize_target(w, h, GLEW_ARB_texture_non_power_of_two);
  if (new_width == width && new_height == height) return;

  // The framebuffer must be bound because add_depth_buffer and the attachment calls below act on
  // the bound one.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  width = new_width;
  height = new_height;

  if (depthBuffer != 0) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &depthBuffer);
    // Zeroed first because add_depth_buffer refuses to run while a renderbuffer is present; it
    // then attaches the new one at the new size.
    depthBuffer = 0;
    add_depth_buffer();
  }
  // All attachments share one sample count, so one target serves the depth texture and every
  // colour texture.
  const GLenum target = samples < 2 ? GL_TEXTURE_2D : GL_TEXTURE_2D_MULTISAMPLE;
  if (depthTexture) {
    // Each texture is detached before its resize and attached again afterwards, reading its id
    // only after the resize.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, 0, 0);
    depthTexture->resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, depthTexture->id, 0);
  }
  for (size_t i = 0; i < textures.size(); ++i) {
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, 0, 0);
    textures[i]->resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, textures[i]->id, 0);
  }

  // Rendering into an incomplete framebuffer fails silently, so this must be seen.
  if (!check_status(true)) Log("Failed to resize FBO to {}x{}", width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
