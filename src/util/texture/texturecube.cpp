#include "util/texture/texturecube.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/gl_state.h"
#include "util/log.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/cube_faces.h"
#include "util/texture/decode_ahead.h"
#include "util/texture/image_loader.h"
#include "util/texture/mip_chain.h"

namespace {

// Cube-face targets in the order the faces are stored: -X, +X, -Y, +Y, -Z, +Z.
constexpr GLenum kFaceTargets[6] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
};


struct UnitCube {
  GLuint vertexArray = 0;
  GLuint buffer = 0;
  UnitCube();
  ~UnitCube() {
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
  }
  UnitCube(const UnitCube&) = delete;
  UnitCube& operator=(const UnitCube&) = delete;
};

UnitCube::UnitCube() {
  // x, y, z, normal, u, v; faces -Z, +Z, -X, +X, -Y, +Y, counter-clockwise from outside.
  static const float kVertices[36 * 8] = {
      -0.5f, -0.5f, -0.5f, 0, 0, -1, 0, 0,  0.5f,  0.5f,  -0.5f, 0, 0, -1, 1, 1,
      0.5f,  -0.5f, -0.5f, 0, 0, -1, 1, 0,  0.5f,  0.5f,  -0.5f, 0, 0, -1, 1, 1,
      -0.5f, -0.5f, -0.5f, 0, 0, -1, 0, 0,  -0.5f, 0.5f,  -0.5f, 0, 0, -1, 0, 1,

      -0.5f, -0.5f, 0.5f,  0, 0, 1,  0, 0,  0.5f,  -0.5f, 0.5f,  0, 0, 1,  1, 0,
      0.5f,  0.5f,  0.5f,  0, 0, 1,  1, 1,  0.5f,  0.5f,  0.5f,  0, 0, 1,  1, 1,
      -0.5f, 0.5f,  0.5f,  0, 0, 1,  0, 1,  -0.5f, -0.5f, 0.5f,  0, 0, 1,  0, 0,

      -0.5f, 0.5f,  0.5f,  -1, 0, 0, 1, 0,  -0.5f, 0.5f,  -0.5f, -1, 0, 0, 1, 1,
      -0.5f, -0.5f, -0.5f, -1, 0, 0, 0, 1,  -0.5f, -0.5f, -0.5f, -1, 0, 0, 0, 1,
      -0.5f, -0.5f, 0.5f,  -1, 0, 0, 0, 0,  -0.5f, 0.5f,  0.5f,  -1, 0, 0, 1, 0,

      0.5f,  0.5f,  0.5f,  1, 0, 0,  1, 0,  0.5f,  -0.5f, -0.5f, 1, 0, 0,  0, 1,
      0.5f,  0.5f,  -0.5f, 1, 0, 0,  1, 1,  0.5f,  -0.5f, -0.5f, 1, 0, 0,  0, 1,
      0.5f,  0.5f,  0.5f,  1, 0, 0,  1, 0,  0.5f,  -0.5f, 0.5f,  1, 0, 0,  0, 0,

      -0.5f, -0.5f, -0.5f, 0, -1, 0, 0, 1,  0.5f,  -0.5f, -0.5f, 0, -1, 0, 1, 1,
      0.5f,  -0.5f, 0.5f,  0, -1, 0, 1, 0,  0.5f,  -0.5f, 0.5f,  0, -1, 0, 1, 0,
      -0.5f, -0.5f, 0.5f,  0, -1, 0, 0, 0,  -0.5f, -0.5f, -0.5f, 0, -1, 0, 0, 1,

      -0.5f, 0.5f,  -0.5f, 0, 1, 0,  0, 1,  0.5f,  0.5f,  0.5f,  0, 1, 0,  1, 0,
      0.5f,  0.5f,  -0.5f, 0, 1, 0,  1, 1,  0.5f,  0.5f,  0.5f,  0, 1, 0,  1, 0,
      -0.5f, 0.5f,  -0.5f, 0, 1, 0,  0, 1,  -0.5f, 0.5f,  0.5f,  0, 1, 0,  0, 0,
  };
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &buffer);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
  constexpr GLsizei stride = 8 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(6 * sizeof(float)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The prefilter's scratch framebuffer and depth renderbuffer, gone however it ends.
struct RenderScratch {
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  RenderScratch() {
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
  }
  ~RenderScratch() {
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &framebuffer);
  }
  RenderScratch(const RenderScratch&) = delete;
  RenderScratch& operator=(const RenderScratch&) = delete;
};

// A texture name that is deleted unless handed over with release().
struct OwnedTexture {
  GLuint id = 0;
  OwnedTexture() { glGenTextures(1, &id); }
  ~OwnedTexture() {
    if (id != 0) glDeleteTextures(1, &id);
  }
  GLuint release() {
    const GLuint name = id;
    id = 0;
    return name;
  }
  OwnedTexture(const OwnedTexture&) = delete;
  OwnedTexture& operator=(const OwnedTexture&) = delete;
};


// ---- the prefiltered map, kept between runs ----
// Prefiltering costs the rasteriser about a second of work (64 lookups for every texel of
// every level) and its result depends on nothing but the source faces, the shader and the
// driver. It is kept in the user's cache folder, under oxtrelle/, as the half floats of
// every level behind a header that names what it was made from and a check sum; a file
// that does not match in every respect is ignored and made again.

constexpr char kCacheMagic[8] = {'O', 'X', 'P', 'F', 'L', 'T', '0', '1'};

uint64_t Fnv1a(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

constexpr uint64_t kFnvBasis = 14695981039346656037ull;

// The source texts of the program's shaders as the driver compiled them.
std::string ProgramSources(GLuint program) {
  GLuint shaders[8] = {};
  GLsizei count = 0;
  glGetAttachedShaders(program, 8, &count, shaders);
  std::string text;
  for (GLsizei i = 0; i < count; ++i) {
    GLint length = 0;
    glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
    std::string source(static_cast<size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetShaderSource(shaders[i], length, &written, source.data());
    text.append(source.data(), static_cast<size_t>(written));
  }
  return text;
}

const char* GLText(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// $XDG_CACHE_HOME/oxtrelle, else ~/.cache/oxtrelle; nothing when neither is set.
std::optional<std::filesystem::path> CacheFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
    return std::filesystem::path(xdg) / "oxtrelle";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::filesystem::path(home) / ".cache" / "oxtrelle";
  return std::nullopt;
}

// Half floats of all levels, face by face within a level, level 0 first.
size_t PrefilteredValues(int side) {
  size_t values = 0;
  for (int w = side; w > 0; w /= 2) values += static_cast<size_t>(w) * static_cast<size_t>(w) * 3 * 6;
  return values;
}

struct CacheHeader {
  char magic[8];
  uint64_t key;
  uint64_t values;
  uint64_t sum;
};

std::vector<uint16_t> ReadPrefilterCache(const std::filesystem::path& path, uint64_t key,
                                         size_t values) {
  std::ifstream in(path, std::ios::binary);
  CacheHeader header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return {};
  if (std::memcmp(header.magic, kCacheMagic, sizeof kCacheMagic) != 0 || header.key != key ||
      header.values != values) {
    return {};
  }
  std::vector<uint16_t> data(values);
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(values * 2)) ||
      in.peek() != std::char_traits<char>::eof() ||
      Fnv1a(kFnvBasis, data.data(), values * 2) != header.sum) {
    return {};
  }
  return data;
}

// Written beside the final name and renamed over it, so that a reader never sees half a
// file; a cache that cannot be written only costs the next run the work again.
void WritePrefilterCache(const std::filesystem::path& path, uint64_t key,
                         const std::vector<uint16_t>& data) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary =
      path.string() + ".tmp" + std::to_string(static_cast<long long>(getpid()));
  CacheHeader header{};
  std::memcpy(header.magic, kCacheMagic, sizeof kCacheMagic);
  header.key = key;
  header.values = data.size();
  header.sum = Fnv1a(kFnvBasis, data.data(), data.size() * 2);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, error);
      LogVerbose("  Could not write the prefiltered map to {}", path.string());
      return;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
}
}  // namespace

const std::vector<std::array<const char*, 6>>& cube_face_schemes() {
  static const std::vector<std::array<const char*, 6>> schemes = {
      {"negx", "posx", "negy", "posy", "negz", "posz"},
      {"nx", "px", "ny", "py", "nz", "pz"},
      {"left", "right", "down", "up", "back", "front"},
      {"left", "right", "bottom", "top", "back", "front"},
      {"left_0", "right_0", "bottom_0", "top_0", "back_0", "front_0"},
  };
  return schemes;
}

bool all_files_exist(const std::vector<std::string>& files) {
  for (const auto& file : files) {
    if (!FileExists(file)) return false;
  }
  return true;
}

std::optional<std::array<std::string, 6>> find_cube_face_files(const std::string& base_path,
                                                               const std::string& extension) {
  for (const auto& scheme : cube_face_schemes()) {
    std::vector<std::string> files;
    for (const char* word : scheme) files.push_back(base_path + word + "." + extension);
    if (all_files_exist(files)) {
      std::array<std::string, 6> found;
      for (size_t i = 0; i < 6; ++i) found[i] = files[i];
      return found;
    }
  }
  return std::nullopt;
}

void draw_unit_cube() {
  static SharedGLObject<UnitCube> cube;
  const UnitCube& c = cube.Get([] { return std::make_unique<UnitCube>(); });
  glBindVertexArray(c.vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 36);
  glBindVertexArray(0);
}

TextureCube::TextureCube(const std::string& base, const std::string& ext, bool flip_rows,
                         bool second)
    : base_path(base), extension(ext), flip(flip_rows), second_flag(second) {
  const auto files = find_cube_face_files(base_path, extension);
  if (!files) {
    throw std::runtime_error("Could not find cubemap files with path " + base_path +
                             "[negx|left]." + extension);
  }
  if (!load_faces(*files, flip)) {
    throw std::runtime_error("Failed to load cubemap with base " + base_path +
                             " and extension " + extension + "!");
  }
}

TextureCube::~TextureCube() {
  if (id != 0) glDeleteTextures(1, &id);
  id = 0;
}

bool TextureCube::load_faces(const std::array<std::string, 6>& files, bool flip_rows) {
  wrap_mode = GL_CLAMP_TO_EDGE;
  mipmaps = true;
  min_filter = GL_LINEAR_MIPMAP_LINEAR;
  mag_filter = GL_LINEAR;

  // The files are read here in face order (the data-file service is not to be used from
  // several threads); the six pictures are then decoded at once (or taken from the pack's
  // decode-ahead), each straight into the row order the cube wants. The faces keep their names and sizes but get no GL texture
  // of their own: only the cube map is drawn with.
  std::array<std::vector<unsigned char>, 6> encoded;
  std::array<bool, 6> flips{};
  for (size_t i = 0; i < 6; ++i) {
    faces[i].name = files[i];
    flips[i] = FlipRowsOnLoad(files[i]) != flip_rows;
    encoded[i] = LoadFile(files[i], "rb", false);
  }
  {
    // A picture that cannot be decoded is reported from this thread, once, for the first
    // such face: meanwhile fatal errors are only collected.
    struct Collect {
      FatalHandler reporter = SetFatalHandler([](const FatalError& e) { throw FatalException(e); });
      ~Collect() { SetFatalHandler(reporter); }
    };
    std::optional<Collect> collect{std::in_place};
    std::array<std::future<void>, 6> decodes;
    for (size_t i = 0; i < 6; ++i) {
      decodes[i] = std::async(i == 0 ? std::launch::deferred : std::launch::async, [&, i] {
        DecodedPicture picture;
        if (TakeDecodedPicture(files[i], picture)) {
          StorePicture(faces[i], files[i], std::move(picture), flips[i]);
        } else {
          load_image_from_memory(faces[i], files[i], encoded[i], flips[i]);
        }
      });
    }
    std::optional<FatalError> failure;
    for (auto& decode : decodes) {
      try {
        decode.get();
      } catch (const FatalException& e) {
        if (!failure) failure = e.error;
      }
    }
    const FatalHandler reporter = collect->reporter;
    collect.reset();
    if (failure) {
      reporter(*failure);
      std::_Exit(1);  // a handler does not return
    }
  }

  // GL refuses cube faces that are not square or not alike; say which file is at fault.
  const Texture& first = faces[0];
  for (size_t i = 0; i < 6; ++i) {
    const Texture& face = faces[i];
    if (face.width != face.height) {
      OX_EXITF("Cube map face {} is {}x{}; cube map faces must be square", files[i],
               face.width, face.height);
    }
    if (face.width != first.width || face.bpp != first.bpp) {
      OX_EXITF("Cube map faces differ: {} is {}x{} {}bpp but {} is {}x{} {}bpp", files[0],
               first.width, first.height, first.bpp, files[i], face.width, face.height,
               face.bpp);
    }
  }
  width = static_cast<int32_t>(first.width);
  height = static_cast<int32_t>(first.height);
  bpp = static_cast<int32_t>(first.bpp);

  if (bpp == 32) {
    internalFormat = GL_RGBA8;
    format = GL_RGBA;
  } else {
    internalFormat = GL_RGB8;
    format = GL_RGB;
  }

  for (size_t i = 0; i < 6; ++i) face_pixels[i] = std::move(faces[i].imageData);
  if (!create()) return false;
  // GL holds the faces now; what the prefiltered copy is made from is remembered by a hash.
  faces_hash = kFnvBasis;
  for (auto& pixels : face_pixels) {
    faces_hash = Fnv1a(faces_hash, pixels.data(), pixels.size());
    std::vector<unsigned char>().swap(pixels);
  }
  return true;
}

bool TextureCube::create() {
  if (id != 0) OX_EXIT("Attempt to create an already initialized texture!");
  const size_t face_bytes =
      static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bpp / 8);
  for (const auto& pixels : face_pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != face_bytes) OX_EXIT("Assert failed");
  }

  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_CUBE_MAP, id);
  apply_texture_sampling(GL_TEXTURE_CUBE_MAP, mipmaps, min_filter, mag_filter, wrap_mode, true);

  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  bool chained = mipmaps;
  for (size_t i = 0; i < 6; ++i) {
    glTexImage2D(kFaceTargets[i], 0, static_cast<GLint>(internalFormat), width, height, 0,
                 format, GL_UNSIGNED_BYTE, face_pixels[i].data());
    if (chained) {
      chained = UploadMipChain(kFaceTargets[i], static_cast<GLint>(internalFormat), format,
                               face_pixels[i].data(), width, height);
    }
  }
  if (mipmaps && !chained) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
  return true;
}

namespace {

const ShaderProgram& PrefilterProgram() {
  static SharedGLObject<ShaderProgram> program_holder;
  return program_holder.Get([] {
    return std::make_unique<ShaderProgram>("data/util/texture/texture_cube_mip_maps.vert",
                                           "data/util/texture/texture_cube_mip_maps.frag");
  });
}

// Binds the scratch framebuffer with a depth buffer of the cube's size.
void BindScratch(const RenderScratch& scratch, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, scratch.framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, scratch.renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                            scratch.renderbuffer);
}

// Leaves the texture bound: the levels are uploaded or allocated into it next.
void BindPrefilteredTexture(GLuint texture) {
  glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

std::optional<std::filesystem::path> PrefilterCacheFile(uint64_t key) {
  const std::optional<std::filesystem::path> folder = CacheFolder();
  if (!folder) return std::nullopt;
  return *folder / fmt::format("prefiltered-{:016x}.bin", key);
}

}  // namespace

void TextureCube::create_prefiltered_mipmaps() {
  const ShaderProgram& program = PrefilterProgram();

  ResetGLState();
  glDisable(GL_DEPTH_TEST);

  if (width != height || width % 2 != 0 || (bpp / 8 != 3 && bpp / 8 != 4)) {
    OX_EXIT("Assert failed");
  }

  RenderScratch scratch;
  BindScratch(scratch, width, height);
  OwnedTexture prefiltered;
  BindPrefilteredTexture(prefiltered.id);

  const size_t values = PrefilteredValues(width);
  const uint64_t key = prefilter_cache_key(program);
  const std::optional<std::filesystem::path> cache_file = PrefilterCacheFile(key);
  const std::vector<uint16_t> cached =
      cache_file ? ReadPrefilterCache(*cache_file, key, values) : std::vector<uint16_t>{};
  if (!cached.empty()) {
    upload_prefiltered_levels(program, cached);
    LogVerbose("  Prefiltered environment taken from {}", cache_file->string());
  } else {
    draw_prefiltered_levels(program, scratch.framebuffer, prefiltered.id);
    // Reading back waits for the drawing; only a run without a cached copy pays for it.
    if (cache_file) {
      WritePrefilterCache(*cache_file, key, read_prefiltered_levels(prefiltered.id, values));
    }
  }

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glDeleteTextures(1, &id);
  id = prefiltered.release();
}

// What the levels are made from: the faces as uploaded, the shader and the driver.
uint64_t TextureCube::prefilter_cache_key(const ShaderProgram& program) const {
  uint64_t key = Fnv1a(kFnvBasis, &width, sizeof width);
  key = Fnv1a(key, &bpp, sizeof bpp);
  key = Fnv1a(key, &mipmaps, sizeof mipmaps);
  key = Fnv1a(key, &faces_hash, sizeof faces_hash);
  for (const std::string& text : {ProgramSources(static_cast<GLuint>(program.GetProgram())),
                                  std::string(GLText(GL_RENDERER)), std::string(GLText(GL_VERSION))}) {
    key = Fnv1a(key, text.data(), text.size());
  }
  return key;
}

// Into the bound prefiltered texture, leaving the state as the drawing would: the
// smallest level's viewport and no framebuffer.
void TextureCube::upload_prefiltered_levels(const ShaderProgram& program,
                                            const std::vector<uint16_t>& cached) const {
  program.Use();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  size_t at = 0;
  int k = 0, w = width;
  for (; w > 0; w /= 2, ++k) {
    for (GLenum target : kFaceTargets) {
      glTexImage2D(target, k, GL_RGB16F, w, w, 0, GL_RGB, GL_HALF_FLOAT, cached.data() + at);
      at += static_cast<size_t>(w) * static_cast<size_t>(w) * 3;
    }
  }
  glViewport(0, 0, 1, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Allocates the chain in the bound prefiltered texture and renders every level of it from
// this cube map through the scratch framebuffer.
void TextureCube::draw_prefiltered_levels(const ShaderProgram& program, GLuint framebuffer,
                                          GLuint prefiltered) const {
  for (GLenum target : kFaceTargets) {
    glTexImage2D(target, 0, GL_RGB16F, width, height, 0, GL_RGB, GL_FLOAT, nullptr);
  }
  glGenerateMipmap(GL_TEXTURE_CUBE_MAP);  // allocates the chain the levels render into

  const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 10.0f);
  const std::array<glm::mat4, 6> views = CubeFaceViews();

  program.Use();
  program.SetUniformFloat("gamma", 1.0f);
  program.SetUniformInt("environmentMap", 0);
  program.SetUniformMat4("projection", glm::value_ptr(projection));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, id);
  // The filter picks its source level itself; anisotropic filtering on top would blur
  // even the mirror level (llvmpipe applies it to explicit-level lookups too). The source
  // map is released at the end, so its setting need not be restored.
  if (GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic) {
    glTexParameterf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);

  const int levels =
      mipmaps ? static_cast<int>(std::floor(std::log2(static_cast<double>(width)))) + 1 : 1;
  int k = 0;
  for (int w = width, h = height; w > 0 && h > 0; w /= 2, h /= 2, ++k) {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glViewport(0, 0, w, h);
    program.SetUniformFloat("roughness",
                            static_cast<float>(k) / static_cast<float>(levels) * 0.85f);
    for (int f = 0; f < 6; ++f) {
      program.SetUniformMat4("view", glm::value_ptr(views[f]));
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                             GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, prefiltered, k);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      draw_unit_cube();
    }
  }

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Every level as half floats, in the cache file's order.
std::vector<uint16_t> TextureCube::read_prefiltered_levels(GLuint prefiltered,
                                                           size_t values) const {
  std::vector<uint16_t> readback(values);
  glBindTexture(GL_TEXTURE_CUBE_MAP, prefiltered);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  size_t at = 0;
  for (int level = 0, w = width; w > 0; w /= 2, ++level) {
    for (GLenum target : kFaceTargets) {
      glGetTexImage(target, level, GL_RGB, GL_HALF_FLOAT, readback.data() + at);
      at += static_cast<size_t>(w) * static_cast<size_t>(w) * 3;
    }
  }
  return readback;
}
