// Cube-map textures assembled from six face images found by a few naming schemes, and
// the prefiltered roughness mip chain that image-based lighting samples.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/texture/texture.h"

class ShaderProgram;

class TextureCube {
 public:
  // Finds the six face files (base_path + face word + "." + extension), loads and creates.
  // Throws std::runtime_error when no naming scheme is complete or loading fails.
  TextureCube(const std::string& base_path, const std::string& extension, bool flip,
              bool second_flag);
  ~TextureCube();
  TextureCube(const TextureCube&) = delete;
  TextureCube& operator=(const TextureCube&) = delete;

  // Files in the order -X, +X, -Y, +Y, -Z, +Z.
  bool load_faces(const std::array<std::string, 6>& files, bool flip);
  bool create();
  // Replaces the cube map by an RGB16F one whose mip levels hold the environment
  // prefiltered for rising roughness (level k of L: roughness k / L x 0.85).
  void create_prefiltered_mipmaps();

  std::array<Texture, 6> faces;  // -X .. +Z: file name, size and format, no pixels or GL texture
  // The faces' pixels until they are uploaded by create(), which load_faces calls; after
  // that only their hash is kept.
  std::array<std::vector<unsigned char>, 6> face_pixels;
  uint64_t faces_hash = 0;
  std::string base_path;
  std::string extension;
  bool flip = false;
  bool second_flag = false;  // kept for the callers that pass it; nothing reads it
  int32_t bpp = 0;
  int32_t width = 0;
  int32_t height = 0;
  GLenum format = 0;
  GLuint id = 0;
  GLenum wrap_mode = GL_CLAMP_TO_EDGE;
  GLenum internalFormat = 0;
  bool mipmaps = true;
  GLint min_filter = GL_LINEAR_MIPMAP_LINEAR;  // used only without mipmaps
  GLint mag_filter = GL_LINEAR;

 private:
  // The steps of create_prefiltered_mipmaps.
  uint64_t prefilter_cache_key(const ShaderProgram& program) const;
  void upload_prefiltered_levels(const ShaderProgram& program,
                                 const std::vector<uint16_t>& cached) const;
  void draw_prefiltered_levels(const ShaderProgram& program, GLuint framebuffer,
                               GLuint prefiltered) const;
  std::vector<uint16_t> read_prefiltered_levels(GLuint prefiltered, size_t values) const;
};

// Face words of each naming scheme, in the order they are tried; faces -X .. +Z.
const std::vector<std::array<const char*, 6>>& cube_face_schemes();

// The six files of the first scheme whose files all exist, or nothing.
std::optional<std::array<std::string, 6>> find_cube_face_files(const std::string& base_path,
                                                               const std::string& extension);

// True when every file exists, stopping at the first that does not.
bool all_files_exist(const std::vector<std::string>& files);

// The 36-vertex unit cube (-0.5..0.5; position, normal, texcoord at attributes 0, 1, 2).
void draw_unit_cube();
