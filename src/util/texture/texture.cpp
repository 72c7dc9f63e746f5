/*
 * Turns the fields of a Texture into a GL texture. The loaders (file, memory, pixel buffer, empty
 * render target) first fill name, size, formats, sampling choices and imageData. create() then
 * checks those fields, makes and binds the GL name, sets sampler state, uploads level 0 and builds
 * the mip levels, on the CPU through UploadMipChain where it accepts the picture and through
 * glGenerateMipmap otherwise. resize() and update() reuse the stored fields, so they must only
 * follow a successful create(). Bad input ends the program through OX_EXIT rather than a false
 * return.
 */
#include "util/texture/texture.h"

#include <algorithm>
#include <cstring>

#include "platform/window.h"
#include "util/log.h"
#include "util/texture/image_loader.h"
#include "util/texture/mip_chain.h"

// create() relies on the 0 for an unknown format to refuse the upload before GL reads any pixels.
size_t ComponentsOf(GLenum format) {
  switch (format) {
    case GL_RED: case GL_RED_INTEGER: case GL_LUMINANCE: case GL_ALPHA:
    case GL_DEPTH_COMPONENT:
      return 1;
    case GL_RG: case GL_RG_INTEGER: case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB: case GL_BGR: case GL_RGB_INTEGER: case GL_BGR_INTEGER:
      return 3;
    case GL_RGBA: case GL_BGRA: case GL_RGBA_INTEGER: case GL_BGRA_INTEGER:
      return 4;
    default:
      return 0;
  }
}

// Converts a glGetError code to its constant's name; any unlisted code becomes "Unknown GL error".
const char* gl_error_string(GLenum error) {
  switch (error) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "Unknown GL error";
  }
}

namespace {

// Decides the client data type of the upload: Bytes uploads GL_UNSIGNED_BYTE, while Floats and
// Depth upload GL_FLOAT, 4 bytes a component.
enum class UploadKind { Bytes, Floats, Depth };

// The bare counts 1 to 4 are the legacy internal formats that the pixel-buffer constructor stores
// as its component count. Any format not listed is fatal, and create() calls this before any GL
// object exists.
UploadKind UploadKindOf(GLenum internal_format) {
  switch (internal_format) {
    case 1: case 2: case 3: case 4:
    case GL_R8: case GL_RGB8: case GL_RGBA8: case GL_R32UI: case GL_RGBA8UI:
      return UploadKind::Bytes;
    case GL_RGBA32F: case GL_RGB32F: case GL_RGBA16F: case GL_RGB16F:
      return UploadKind::Floats;
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32: case GL_DEPTH_COMPONENT32F:
      return UploadKind::Depth;
    default:
      OX_EXITF("Unrecognized texture format {:#x}!", internal_format);
  }
}

// Asks GL twice, first for how many counts the format offers and then for the list itself. A count
// of zero or less gives an empty list.
std::vector<int> SupportedSampleCounts(GLenum target, GLenum internal_format) {
  GLint count = 0;
  glGetInternalformativ(target, internal_format, GL_NUM_SAMPLE_COUNTS, 1, &count);
  if (count <= 0) return {};
  std::vector<GLint> counts(static_cast<size_t>(count));
  glGetInternalformativ(target, internal_format, GL_SAMPLES, count, counts.data());
  return std::vector<int>(counts.begin(), counts.end());
}

bool HaveAnisotropy() {
  return GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic;
}

}  // namespace

// Expects the texture to be bound to target already. With mipmaps the min_filter and mag_filter
// arguments are ignored.
void apply_texture_sampling(GLenum target, bool mipmaps, GLint min_filter, GLint mag_filter,
                            GLenum wrap, bool wrap_r) {
  if (mipmaps) {
    if (HaveAnisotropy()) {
      GLfloat anisotropy = 1.0f;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
      glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag_filter);
  }
  glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
  glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
  if (wrap_r) glTexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrap));
}

uint32_t pick_sample_count(uint32_t requested, const std::vector<std::vector<int>>& supported,
                           int max_samples) {
  // The request is capped at 65536 so that the cast to int cannot overflow.
  if (requested == 0 || max_samples <= 0) return 0;
  const int request = static_cast<int>(std::min<uint32_t>(requested, 1u << 16));

  // Counts every format offers; a format that offers none has no say.
  std::vector<int> common;
  bool first = true;
  for (const auto& counts : supported) {
    if (counts.empty()) continue;
    if (first) {
      common = counts;
      first = false;
    } else {
      std::erase_if(common, [&](int c) {
        return std::find(counts.begin(), counts.end(), c) == counts.end();
      });
    }
  }
  // Counts outside 1..max_samples are dropped. If nothing remains, the request is clamped to
  // max_samples and returned unchecked.
  std::erase_if(common, [&](int c) { return c < 1 || c > max_samples; });
  if (common.empty()) return static_cast<uint32_t>(std::min(request, max_samples));

  // For example, with requested 6, supported {{2,4,8},{4,8}} and max_samples 8, common is {4,8}.
  // That gives below 4 and above 8, so 4 is returned. With requested 3 and common {4,8}, below
  // stays 0 and 4 is returned.
  int below = 0, above = 0;
  for (int c : common) {
    if (c <= request) below = std::max(below, c);
    else if (above == 0 || c < above) above = c;
  }
  return static_cast<uint32_t>(below != 0 ? below : above);
}

uint32_t choose_sample_count(uint32_t requested,
                             const std::vector<std::pair<GLenum, GLenum>>& target_formats) {
  // A request of 0 returns before any GL query.
  if (requested == 0) return 0;
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  std::vector<std::vector<int>> supported;
  for (const auto& [target, internal_format] : target_formats) {
    supported.push_back(SupportedSampleCounts(target, internal_format));
  }
  const uint32_t chosen = pick_sample_count(requested, supported, max_samples);
  // Prints the request and the maximum once per format, each with that format's own list.
  for (size_t i = 0; i < supported.size(); ++i) {
    LogVerbose("    samples is {}, max samples is {}, internalFormat supports {} samples",
               requested, max_samples, fmt::join(supported[i], ","));
  }
  return chosen;
}

Texture::Texture() = default;

Texture::Texture(const std::string& file) : Texture(file, true, true, GL_LINEAR, GL_LINEAR) {}

Texture::Texture(const std::string& file, bool mipmaps_on, bool repeat)
    : Texture(file, mipmaps_on, repeat, GL_LINEAR, GL_LINEAR) {}

Texture::Texture(const std::string& file, bool mipmaps_on, bool repeat, GLint min, GLint mag) {
  if (!load(file, mipmaps_on, repeat, min, mag)) OX_EXITF("Failed to load texture {}", file);
}

Texture::Texture(const std::string& buffer_name, const std::vector<unsigned char>& pixels,
                 int components, uint32_t w, uint32_t h, bool mipmaps_on, bool repeat,
                 GLint min, GLint mag) {
  // Fields are set before the bpp check so that create() later sees a complete description. Only 3
  // or 4 components pass.
  name = "CreatedFromBuffer[" + buffer_name + "]";
  bpp = static_cast<uint32_t>(components) * 8;
  internalFormat = static_cast<GLenum>(components);
  width = w;
  height = h;
  _wrap_mode = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  mipmaps = mipmaps_on;
  min_filter = min;
  mag_filter = mag;
  if (bpp != 24 && bpp != 32) OX_EXITF("Unsupported bpp {}", bpp);
  format = bpp == 24 ? GL_RGB : GL_RGBA;
  const size_t expected = static_cast<size_t>(w) * h * static_cast<size_t>(components);
  // The buffer must match width x height x components exactly. For example, 2x2 RGB needs 12
  // bytes.
  if (expected != pixels.size()) OX_EXIT("Assert failed");
  imageData = pixels;
  create();
}

// glGetError returns whatever error flag GL holds, which may come from any earlier call and not
// just this delete.
Texture::~Texture() {
  if (id != 0) glDeleteTextures(1, &id);
  id = 0;
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    Log("{} while destroying texture {}", gl_error_string(error), name);
  }
}

bool Texture::load(const std::string& file, bool mipmaps_on, bool repeat, GLint min,
                   GLint mag) {
  // The wrap, mipmap and filter fields are set before load_image, which fills *this; create() then
  // reads all of them.
  if (file.empty()) OX_EXIT("Tried to load Texture with empty filename");
  if (id != 0) OX_EXIT("Attempt to create an already initialized texture!");
  name = file;
  _wrap_mode = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  mipmaps = mipmaps_on;
  min_filter = min;
  mag_filter = mag;

  if (!load_image(*this, file, FlipRowsOnLoad(file))) OX_EXITF("Failed to load texture {}", file);
  return create();
}

// The extension is taken after the last dot, but only if that dot follows the last slash or
// backslash. So "maps.v2/sky" has no extension, and an empty or unknown extension is fatal after a
// message box. The match is case-sensitive, so ".PNG" is refused.
bool FlipRowsOnLoad(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  const size_t dot = file.find_last_of('.');
  const std::string extension =
      (dot == std::string::npos || (slash != std::string::npos && dot < slash))
          ? std::string()
          : file.substr(dot);
  if (extension == ".jpg" || extension == ".jpeg" || extension == ".png" ||
      extension == ".bmp") {
    return true;
  }
  if (extension == ".hdr") return false;
  platform::MessageBox("Unsupported image format!",
                       "Sorry, image format " + extension +
                           " is not yet supported.\nTry .jpg or .png.",
                       platform::MessageBoxButtons::Ok);
  OX_EXITF("Failed to load texture {}", file);
}

bool Texture::load_from_memory(const std::string& memory_name,
                               const std::vector<unsigned char>& encoded, bool mipmaps_on,
                               bool repeat, GLint min, GLint mag) {
  // Unlike load, there is no extension check, and rows are always flipped.
  if (id != 0) OX_EXIT("Attempt to create an already initialized texture!");
  name = memory_name;
  _wrap_mode = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  mipmaps = mipmaps_on;
  min_filter = min;
  mag_filter = mag;
  if (!load_image_from_memory(*this, memory_name, encoded, true)) {
    OX_EXITF("Failed to load png texture {} of size {}", memory_name, encoded.size());
  }
  return create();
}

bool Texture::create() {
  if (id != 0) OX_EXIT("Attempt to create an already initialized texture!");
  // Worked out first so that an unknown internal format exits before a GL name is made.
  const UploadKind kind = UploadKindOf(internalFormat);

  if (samples != 0) {
    _tex_target = GL_TEXTURE_2D_MULTISAMPLE;
    // samples is replaced by the count actually chosen. A later resize() passes that count in
    // again, and since it is in the common list and not above itself, it comes back unchanged.
    samples = choose_sample_count(samples, {{GL_TEXTURE_2D_MULTISAMPLE, internalFormat}});
    LogVerbose("    using {} samples for texture", samples);
  }
  const bool multisampled = _tex_target == GL_TEXTURE_2D_MULTISAMPLE;

  // Pixels handed to GL must cover the whole image, or the upload reads past them.
  if (!imageData.empty()) {
    if (multisampled) OX_EXITF("Texture {}: a multisampled texture takes no pixels", name);
    const size_t components = ComponentsOf(format);
    const size_t type_size = kind == UploadKind::Bytes ? 1 : 4;
    // Only a lower bound is checked, and extra bytes are ignored. For example, a 4x2 GL_RGB Bytes
    // image needs 4*2*3*1 = 24 bytes, and the same image as Floats needs 96.
    const size_t needed = static_cast<size_t>(width) * height * components * type_size;
    if (components == 0 || imageData.size() < needed) {
      OX_EXITF("Texture {}: {} bytes of pixels for {}x{} in format {:#x}", name,
               imageData.size(), width, height, format);
    }
  }

  glGenTextures(1, &id);
  glBindTexture(_tex_target, id);

  // Multisampled textures have no sampler state and no mip chain.
  if (!multisampled) {
    apply_texture_sampling(_tex_target, mipmaps, min_filter, mag_filter, _wrap_mode, false);
  }

  // Rows are taken tightly packed. A 3-pixel RGB row is 9 bytes; under the default alignment of 4,
  // GL would read 12.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const void* pixels = imageData.empty() ? nullptr : imageData.data();
  const GLsizei w = static_cast<GLsizei>(width);
  const GLsizei h = static_cast<GLsizei>(height);

  if (multisampled) {
    glTexImage2DMultisample(_tex_target, static_cast<GLsizei>(samples), internalFormat, w, h,
                            GL_TRUE);
  } else {
    GLenum client_format = format, client_type = GL_UNSIGNED_BYTE;
    if (kind == UploadKind::Floats) client_type = GL_FLOAT;
    if (kind == UploadKind::Depth) {
      // Overrides the filters that apply_texture_sampling set. Depth data always goes up as
      // GL_DEPTH_COMPONENT floats, whatever format holds.
      glTexParameteri(_tex_target, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
      glTexParameteri(_tex_target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
      glTexParameteri(_tex_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(_tex_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      client_format = GL_DEPTH_COMPONENT;
      client_type = GL_FLOAT;
    }
    glTexImage2D(_tex_target, 0, static_cast<GLint>(internalFormat), w, h, 0, client_format,
                 client_type, pixels);
    // Only Bytes textures with pixels try the CPU chain; Floats and Depth go straight to
    // glGenerateMipmap. UploadMipChain returns false without uploading anything for sizes or
    // formats it does not handle, so the driver fallback still covers every level.
    if (mipmaps) {
      if (pixels == nullptr) {
        // A render target: its levels are made by whoever draws into it. Here they are
        // only allocated, without the driver's drawing of empty levels into each other.
        AllocateMipLevels(_tex_target, static_cast<GLint>(internalFormat), client_format,
                          client_type, w, h);
      } else if (kind != UploadKind::Bytes ||
                 !UploadMipChain(_tex_target, static_cast<GLint>(internalFormat), format,
                                 static_cast<const unsigned char*>(pixels), w, h)) {
        glGenerateMipmap(_tex_target);
      }
    }
  }
  return true;
}

bool Texture::create_multisampled(uint32_t w, uint32_t h, uint32_t sample_count,
                                  bool mipmaps_on, GLenum internal_format) {
  // Always a 32-bit RGBA description. imageData must already be empty, or create() exits because
  // multisampled textures take no pixels.
  name = "create_multisampled";
  width = w;
  height = h;
  samples = sample_count;
  mipmaps = mipmaps_on;
  internalFormat = internal_format;
  _wrap_mode = GL_CLAMP_TO_EDGE;
  format = GL_RGBA;
  bpp = 32;
  min_filter = GL_LINEAR;
  mag_filter = GL_LINEAR;
  return create();
}

bool Texture::resize(uint32_t w, uint32_t h) {
  // Only textures without a CPU copy can be resized, since create() would otherwise check the old
  // pixels against the new size. The old GL name is deleted and a new one generated.
  if (!imageData.empty()) OX_EXIT("Attempted to resize a texture with imageData not null");
  if (id == 0) OX_EXIT("Attempted to resize a texture that is not initialized!");
  glDeleteTextures(1, &id);
  id = 0;
  width = w;
  height = h;
  return create();
}

float Texture::get_aspect_ratio() const {
  if (width == 0 || height == 0) OX_EXIT("Invalid texture!");
  return static_cast<float>(width) / static_cast<float>(height);
}

std::vector<unsigned char> Texture::get_image_data_flipped_vertically() const {
  if (imageData.empty()) {
    OX_EXITF("Image data for {} is empty when calling get_image_data_flipped_vertically(). "
             "Probably a bug.",
             name);
  }
  // row is width*bpp/8 bytes. Output row i comes from input row height-1-i; with height 3, output
  // row 0 is input row 2.
  const size_t row = static_cast<size_t>(width) * (bpp / 8);
  if (row * height != imageData.size()) OX_EXIT("Assert failed");
  std::vector<unsigned char> flipped(imageData.size());
  for (size_t i = 0; i < height; ++i) {
    std::memcpy(flipped.data() + i * row, imageData.data() + (height - 1 - i) * row, row);
  }
  return flipped;
}

void Texture::update(const std::vector<unsigned char>& pixels) {
  // Leaves texture unit 0 bound to this texture.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(_tex_target, id);
  if (bpp != 32 || pixels.size() != static_cast<size_t>(width) * height * 4) {
    OX_EXIT("Assert failed");
  }
  // Nothing to upload into: not created yet, or multisampled (no client pixels).
  if (id == 0 || _tex_target != GL_TEXTURE_2D) OX_EXIT("Assert failed");
  // A kept CPU copy is refreshed so that it matches GL. Textures without one are only uploaded.
  if (!imageData.empty()) {
    if (imageData.size() != pixels.size()) OX_EXIT("Assert failed");
    imageData = pixels;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), format, GL_UNSIGNED_BYTE, pixels.data());
  // Levels are rebuilt from the new level 0 after every update, by the CPU chain or else by the
  // driver.
  if (mipmaps && !UploadMipChain(GL_TEXTURE_2D, static_cast<GLint>(internalFormat), format,
                                 pixels.data(), static_cast<int>(width),
                                 static_cast<int>(height))) {
    LogVerbose("Generating mipmap");
    glGenerateMipmap(GL_TEXTURE_2D);
  }
}

void Texture::update(const std::vector<unsigned char>& pixels, uint32_t w, uint32_t h) {
  // A different size is fatal. Only the texture's own size is accepted before delegating.
  if (w != width || h != height) OX_EXIT("Assert failed");
  update(pixels);
}
