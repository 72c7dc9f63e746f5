// 2D OpenGL textures: images decoded from files or memory, pixels decoded by another
// loader, empty render targets (optionally multisampled) and integer textures that a
// caller refreshes every frame. Each Texture owns its GL name and is never copied.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// use_texture_default_shader (program "TextureDefaultShader") is built with the other
// default programs.
#include "util/shaderprogram/default_shaders.h"

// "GL_INVALID_ENUM" and friends, "Unknown GL error" for anything unlisted.
// Sets the sampler state of the texture bound to target: with mipmaps, trilinear filtering
// and the driver's largest anisotropy; without, the given filters. wrap_r also sets the
// third coordinate (cube maps).
void apply_texture_sampling(GLenum target, bool mipmaps, GLint min_filter, GLint mag_filter,
                            GLenum wrap, bool wrap_r);

const char* gl_error_string(GLenum error);

// Components per pixel of a client pixel format (GL_RGB 3, GL_RED_INTEGER 1, ...), 0 when
// unknown.
size_t ComponentsOf(GLenum format);

class Texture {
 public:
  // No GL object; the fields below hold their initial values.
  Texture();
  // Load an image file (mipmaps and repeat on, linear filters).
  explicit Texture(const std::string& file);
  Texture(const std::string& file, bool mipmaps, bool repeat);
  Texture(const std::string& file, bool mipmaps, bool repeat, GLint min_filter, GLint mag_filter);
  // From decoded 8-bit pixels (components 3 or 4, rows as given); the pixels are copied.
  Texture(const std::string& name, const std::vector<unsigned char>& pixels, int components,
          uint32_t width, uint32_t height, bool mipmaps, bool repeat, GLint min_filter,
          GLint mag_filter);
  ~Texture();

  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  Texture(Texture&&) = delete;
  Texture& operator=(Texture&&) = delete;

  // Reads, decodes and creates. .jpg/.jpeg/.png/.bmp are stored bottom row first,
  // .hdr as decoded; anything else is refused.
  bool load(const std::string& file, bool mipmaps, bool repeat, GLint min_filter,
            GLint mag_filter);
  // As load, with the encoded image supplied by the caller (rows reversed).
  bool load_from_memory(const std::string& name, const std::vector<unsigned char>& encoded,
                        bool mipmaps, bool repeat, GLint min_filter, GLint mag_filter);
  // Creates the GL texture from the fields (with imageData when there is any).
  bool create();
  // An empty render target; the sample count actually allocated ends up in `samples`.
  bool create_multisampled(uint32_t width, uint32_t height, uint32_t samples, bool mipmaps,
                           GLenum internal_format);
  // Re-creates a render target (a texture without pixels) at a new size.
  bool resize(uint32_t width, uint32_t height);
  float get_aspect_ratio() const;
  std::vector<unsigned char> get_image_data_flipped_vertically() const;
  // Replaces the whole level 0 of a 32-bit texture (width x height x 4 bytes).
  void update(const std::vector<unsigned char>& pixels);
  // The same, for callers that pass the size along; it must be the texture's own size.
  void update(const std::vector<unsigned char>& pixels, uint32_t width, uint32_t height);

  std::string name = "Uninitialized";
  std::vector<unsigned char> imageData;  // level 0 in upload order, kept after upload
  uint32_t bpp = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  GLenum format = 0;  // client pixel format of the upload
  GLuint id = 0;
  uint32_t samples = 0;  // 0: ordinary texture
  GLenum _tex_target = GL_TEXTURE_2D;
  GLenum _wrap_mode = GL_CLAMP_TO_EDGE;
  GLenum internalFormat = 0;
  bool mipmaps = false;
  GLint min_filter = GL_LINEAR;  // ignored when mipmaps is set
  GLint mag_filter = GL_LINEAR;  // ignored when mipmaps is set
};

// Whether Texture::load stores a picture file bottom row first: true for .jpg, .jpeg, .png
// and .bmp, false for .hdr; any other extension is fatal.
bool FlipRowsOnLoad(const std::string& file);

// The sample count to allocate for `requested` samples of these formats on `target`
// (GL_TEXTURE_2D_MULTISAMPLE or GL_RENDERBUFFER): the largest count every format supports
// that does not exceed the request, else the smallest they all support above it, never
// more than GL_MAX_SAMPLES. 0 when the request is below 2.
uint32_t choose_sample_count(uint32_t requested,
                             const std::vector<std::pair<GLenum, GLenum>>& target_formats);
// Pure part of the above: `supported` holds one list of counts per format.
uint32_t pick_sample_count(uint32_t requested, const std::vector<std::vector<int>>& supported,
                           int max_samples);
