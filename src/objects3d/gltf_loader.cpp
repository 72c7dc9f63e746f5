/*
 * Imports a glTF text or binary model into SceneData. External file names are judged against the
 * model's folder before tinygltf parses, and its callbacks refuse reads outside that folder, any
 * write, and images that are not decodable PNG, JPEG, BMP or HDR of bounded size. CheckReferences
 * then validates every index, array size and byte range once. After that the Import steps run in a
 * fixed order, materials, meshes, nodes and animations, indexing freely and shifting mesh,
 * material and node numbers past what the scene already held. Failures end through ExitMsg;
 * FuzzGltf turns them into exceptions instead.
 */
#include "objects3d/gltf_loader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <rapidjson/document.h>
#include <stb/stb_image.h>
#include <tiny_gltf.h>

#include "objects3d/model_path.h"
#include "objects3d/scene_data.h"
#include "util/data/datafile.h"
#include "util/log.h"
#include "util/texture/image_guard.h"
#include "util/texture/texture.h"

namespace {

// Largest image side and pixel count a model may carry (the driver's texture limit, and
// a bound on what one image may make us allocate).
constexpr int kMaxImageSide = 16384;
// 67,108,864 pixels. A 16384×16384 image passes the side check but is refused here, while
// 16384×4096 passes both.
constexpr uint64_t kMaxImagePixels = uint64_t{8192} * 8192;

// For "models/car.gltf" this gives "models", and for a bare "car.gltf" it gives "". Only '/'
// counts as a separator here.
std::string FileFolder(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

// Splits a path into its components, resolving "." and ".."; false when ".." climbs above
// the start.
bool NormalizePath(const std::string& path, std::vector<std::string>& parts) {
  // The loop runs up to start == size, so a trailing separator yields one last empty part, which
  // is dropped. "a/./b/../c" gives [a, c]; "../x" and "a/../../x" give false.
  parts.clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return true;
}

// Whether a file the parser asks for lies inside the model's folder: never above it,
// never an absolute path joined onto it.
bool InsideFolder(const std::string& folder, const std::string& path) {
  // A leading separator or any colon (a drive or a scheme) is refused. With folder "models",
  // "models/tex/a.png" leaves "tex/a.png" and passes, "models2/a.png" fails the prefix,
  // "models/../x" fails normalising, and "models/." fails the non-empty test.
  if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
    return false;
  std::string rest = path;
  if (!folder.empty()) {
    if (path.compare(0, folder.size() + 1, folder + "/") != 0) return false;
    rest = path.substr(folder.size() + 1);
  }
  if (rest.empty() || rest[0] == '/' || rest[0] == '\\') return false;  // "folder//abs"
  std::vector<std::string> parts;
  return NormalizePath(rest, parts) && !parts.empty();
}

// A URI that names another file: a relative path that stays inside the model's folder.
// Returns the reason it is refused, or "" for a good one.
std::string CheckUri(const std::string& uri) {
  // Embedded data URIs name no file and are accepted as they are.
  if (uri.rfind("data:", 0) == 0) return "";
  if (uri.empty()) return "an empty file name";
  if (uri[0] == '/' || uri[0] == '\\') return "an absolute path";
  if (uri.find(':') != std::string::npos) return "an absolute path or URL";
  // Each %XX is decoded. A '%' with fewer than two characters after it is kept as it is.
  // "%2e%2e/x" decodes to "../x" and is refused. When the decoded text still holds a '%', the raw
  // text is judged instead.
  if (uri.find('%') != std::string::npos) {
    // Escapes could hide "..": judge the decoded text, which the parser reads.
    std::string decoded;
    for (size_t i = 0; i < uri.size(); ++i) {
      if (uri[i] == '%' && i + 2 < uri.size()) {
        decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += uri[i];
      }
    }
    if (decoded.find('%') == std::string::npos) return CheckUri(decoded);
  }
  std::vector<std::string> parts;
  if (!NormalizePath(uri, parts)) return "a path leaving the model's folder";
  return "";
}

// Passed to tinygltf as the user pointer of the file callbacks; it lives on Parse's stack while
// the parser runs.
struct LoaderIo {
  std::string folder;  // the model's folder; external files must lie inside it
};

// A file outside the folder is reported as missing, rather than as refused.
bool CallbackFileExists(const std::string& path, void* user) {
  const auto* io = static_cast<const LoaderIo*>(user);
  return InsideFolder(io->folder, path) && FileExists(path);
}

// No expansion: a file name in a model is a file name, never something a shell expands.
std::string CallbackExpandFilePath(const std::string& path, void*) { return path; }

// A FatalException passes through untouched, so a fatal exit, or the exception from FuzzGltf's
// handler, is not turned into a parser message. Any other exception becomes the parser's error
// text.
bool CallbackReadWholeFile(std::vector<unsigned char>* out, std::string* err,
                           const std::string& path, void* user) {
  const auto* io = static_cast<const LoaderIo*>(user);
  if (!InsideFolder(io->folder, path)) {
    if (err) *err = "refusing to read " + path + " outside the model's folder " + io->folder;
    return false;
  }
  try {
    LogVerbose("   TinyGLTF: Read whole file to buffer: {}", path);
    *out = LoadFile(path, "rb", false);
    return true;
  } catch (const FatalException&) {
    throw;
  } catch (const std::exception& e) {
    if (err) *err = e.what();
    return false;
  }
}

// Any write the parser attempts fails with this message.
bool CallbackWriteWholeFile(std::string* err, const std::string& path,
                            const std::vector<unsigned char>&, void*) {
  if (err) *err = "writing " + path + " is refused";
  return false;
}

// Decodes every image to 8 bits per channel with 3 or 4 channels (grey becomes RGB, grey
// with alpha RGBA, 16-bit channels are reduced), the forms a Texture takes.
bool CallbackLoadImage(tinygltf::Image* image, const int image_index, std::string* err,
                       std::string*, int req_width, int req_height, const unsigned char* bytes,
                       int size, void* user) {
  // The parser hands over the bytes of an image's buffer view without checking that the
  // view lies inside its buffer: check before reading anything.
  const auto* model = static_cast<const tinygltf::Model*>(user);
  // Uses the model passed as the user pointer. The view's end is summed in 64 bits, so a large
  // offset plus a large length cannot wrap around and pass.
  if (image->bufferView >= 0) {
    const size_t v = size_t(image->bufferView);
    const bool inside =
        v < model->bufferViews.size() &&
        size_t(model->bufferViews[v].buffer) < model->buffers.size() &&
        uint64_t(model->bufferViews[v].byteOffset) + uint64_t(model->bufferViews[v].byteLength) <=
            model->buffers[size_t(model->bufferViews[v].buffer)].data.size();
    if (!inside) {
      if (err) *err += fmt::format("image {}: its buffer view lies outside its buffer\n", image_index);
      return false;
    }
  }
  // Only the formats the texture loader reads, and only bytes the decoder may see: its
  // header probe already trusts a JPEG's tables, and a small file may announce a large
  // uncompressed picture.
  const auto refuse = [&](const std::string& reason) {
    if (err) *err += fmt::format("image {}: {}\n", image_index, reason);
    return false;
  };
  // Checks run from cheapest to costliest: signature, encoded-data check, header size, pixel-data
  // check. Pixel memory is only allocated after all of them pass.
  if (size <= 0 || !HasKnownImageSignature(bytes, size_t(size))) {
    return refuse("not a PNG, JPEG, BMP or Radiance HDR picture");
  }
  if (const std::string fault = EncodedImageFault(bytes, size_t(size)); !fault.empty()) return refuse(fault);
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes, size, &w, &h, &comp)) return refuse("not a readable image");
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
      uint64_t(w) * uint64_t(h) > kMaxImagePixels) {
    return refuse(fmt::format("size {}x{} is not supported", w, h));
  }
  if (const std::string fault = ImageDataFault(bytes, size_t(size), w, h); !fault.empty()) return refuse(fault);
  // Channels requested from the decoder: grey 1→3, grey-alpha 2→4, RGB 3→3, anything else →4.
  const int wanted = comp == 1 ? 3 : comp == 2 ? 4 : comp == 3 ? 3 : 4;
  unsigned char* pixels = stbi_load_from_memory(bytes, size, &w, &h, &comp, wanted);
  if (pixels == nullptr) {
    if (err) *err += fmt::format("image {}: {}\n", image_index, stbi_failure_reason());
    return false;
  }
  // A positive requested size must match the decoded one; on a mismatch the pixels are freed
  // before refusing.
  if ((req_width > 0 && req_width != w) || (req_height > 0 && req_height != h)) {
    stbi_image_free(pixels);
    if (err) *err += fmt::format("image {}: size differs from the file's statement\n", image_index);
    return false;
  }
  image->width = w;
  image->height = h;
  image->component = wanted;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  // w·h·wanted bytes, computed in size_t: 1024×512×4 = 2,097,152.
  image->image.assign(pixels, pixels + size_t(w) * size_t(h) * size_t(wanted));
  stbi_image_free(pixels);
  return true;
}

// Used only for the log line about each primitive.
const char* ModeName(int mode) {
  switch (mode) {
    case TINYGLTF_MODE_POINTS: return "TINYGLTF_MODE_POINTS";
    case TINYGLTF_MODE_LINE: return "TINYGLTF_MODE_LINE";
    case TINYGLTF_MODE_LINE_LOOP: return "TINYGLTF_MODE_LINE_LOOP";
    case TINYGLTF_MODE_TRIANGLES: return "TINYGLTF_MODE_TRIANGLES";
    case TINYGLTF_MODE_TRIANGLE_STRIP: return "TINYGLTF_MODE_TRIANGLE_STRIP";
    case TINYGLTF_MODE_TRIANGLE_FAN: return "TINYGLTF_MODE_TRIANGLE_FAN";
    default: return "TINYGLTF_MODE_UNKNOWN?";
  }
}

// A JSON number used as an index: -1 for anything that is not a whole number in range.
int JsonIndex(double value) {
  // NaN fails the comparison and gives -1. 3.0 gives 3, while 2.5, -1 and 1e10 all give -1.
  if (!(value >= 0.0 && value <= double(std::numeric_limits<int>::max()))) return -1;
  const int index = int(value);
  return double(index) == value ? index : -1;
}

// A JSON or file number as float: values beyond float's range are held at its limits
// (converting them directly is undefined).
float ToFloat(double value) {
  // 1e39 becomes FLT_MAX and -1e39 becomes -FLT_MAX. NaN fails both tests and passes through as
  // NaN.
  constexpr double limit = double(std::numeric_limits<float>::max());
  if (value > limit) return std::numeric_limits<float>::max();
  if (value < -limit) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

// The std::out_of_range texts of the lookups the import makes.
[[noreturn]] void ThrowInvalidMapKey() { throw std::out_of_range("invalid map<K, T> key"); }

// One import: the parsed model and the scene data it goes into.
class Import {
 public:
  // The offsets are the scene's mesh and material counts before this file, so the file's mesh 0
  // becomes scene mesh _mesh_offset.
  Import(const std::string& file, SceneData& scene, bool as_sub_node, bool create_textures,
         int32_t mesh_offset, int32_t material_offset)
      : _file(file),
        _stem(ModelFileStem(file)),
        _scene(scene),
        _as_sub_node(as_sub_node),
        _create_textures(create_textures),
        _mesh_offset(mesh_offset),
        _material_offset(material_offset) {}

  void Run(const std::vector<unsigned char>& bytes);

 private:
  // Exits through ExitMsg with the model's file appended, so every refusal names the model.
  template <typename... Args>
  [[noreturn]] void Refuse(fmt::format_string<Args...> format, Args&&... args) const {
    ExitMsg(__FILE__, __LINE__,
            fmt::format(format, std::forward<Args>(args)...) + "\n(model " + _file + ")");
  }

  void Parse(const std::vector<unsigned char>& bytes);
  void CheckReferences();
  void CheckAccessor(int index, const char* what);
  void CheckNodeGraph();
  template <typename Step>
  void Guarded(const char* name, Step step);

  void GetMaterials();
  void GetObjects();
  // The steps of GetObjects, one mesh and one primitive at a time.
  void GetMesh(const tinygltf::Mesh& source);
  void GetPrimitive(const tinygltf::Mesh& source, const tinygltf::Primitive& gp,
                    Primitive& primitive);
  void AssignMaterial(const tinygltf::Primitive& gp, Primitive& primitive);
  void ReadAttributes(const tinygltf::Mesh& source, const tinygltf::Primitive& gp,
                      Primitive& primitive);
  void ReadTangents(int accessor, Primitive& primitive);
  uint32_t CheckAttributeCounts(const tinygltf::Mesh& source, const Primitive& primitive);
  void ReadPrimitiveIndices(const tinygltf::Mesh& source, const tinygltf::Primitive& gp,
                            Primitive& primitive, uint32_t vertices);
  void ReadMorphTargets(const tinygltf::Mesh& source, const tinygltf::Primitive& gp,
                        Primitive& primitive, uint32_t vertices);
  void GetNodes();
  void GetAnimations();

  std::shared_ptr<Texture> MakeTexture(const tinygltf::Parameter& value, const std::string& key);
  // Where the elements of an accessor lie (checked beforehand by CheckAccessor).
  struct AccessorBytes {
    // Refers into _model, and stays valid only while _model is unchanged.
    const tinygltf::Accessor& accessor;
    uint32_t components;          // per element
    size_t size;                  // bytes per component
    // The view's byteStride, or tightly packed elements when that is 0: a FLOAT VEC3 gives 12.
    size_t stride;                // bytes from one element to the next
    const unsigned char* start;   // the first element
  };
  AccessorBytes Locate(int accessor_index) const;
  uint32_t ReadFloats(int accessor_index, std::vector<float>& out);
  uint32_t ReadIndices(int accessor_index, std::vector<uint32_t>& out);
  std::string UniqueName(const std::string& wanted);

  std::string _file;
  std::string _stem;
  SceneData& _scene;
  bool _as_sub_node;
  bool _create_textures;
  int32_t _mesh_offset;
  int32_t _material_offset;
  // Filled by Parse and only read afterwards.
  tinygltf::Model _model;
  // Scene index of the file's first node. It is set by GetNodes and used by GetAnimations, which
  // runs after it.
  int32_t _node_base = 0;
  // Every node name already in the scene plus every name handed out so far, which keeps
  // UniqueName's results distinct.
  std::unordered_set<std::string> _names;
};

// The file extension picks the binary or the text path; any other extension throws, and ImportGltf
// turns that into an exit.
void Import::Parse(const std::vector<unsigned char>& bytes) {
  const std::string extension = ModelFileExtension(_file);
  LoaderIo io{FileFolder(_file)};
  tinygltf::TinyGLTF parser;
  parser.SetFsCallbacks({CallbackFileExists, CallbackExpandFilePath, CallbackReadWholeFile,
                         CallbackWriteWholeFile, &io});
  parser.SetImageLoader(CallbackLoadImage, &_model);
  std::string err, warn;
  if (extension == ".glb") {
    // The binary entry point takes an unsigned int length, so larger files are refused before the
    // cast.
    if (bytes.size() > std::numeric_limits<unsigned int>::max()) Refuse("Failed to load GLB: file too large");
    if (!parser.LoadBinaryFromMemory(&_model, &err, &warn, bytes.data(),
                                     static_cast<unsigned int>(bytes.size()), io.folder)) {
      Refuse("Failed to load GLB: {}", err);
    }
  } else if (extension == ".gltf") {
    // File names in the text are judged before the parser follows them.
    rapidjson::Document doc;
    doc.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const rapidjson::Document& root = doc;
    // If the JSON does not parse here, the pre-scan is skipped and tinygltf reports the error
    // itself. Only the uri fields of buffers and images are judged.
    if (!root.HasParseError() && root.IsObject()) {
      for (const char* list : {"buffers", "images"}) {
        auto it = root.FindMember(list);
        if (it == root.MemberEnd() || !it->value.IsArray()) continue;
        for (const auto& entry : it->value.GetArray()) {
          if (!entry.IsObject()) continue;
          const auto uri = entry.FindMember("uri");
          if (uri == entry.MemberEnd() || !uri->value.IsString()) continue;
          const std::string text(uri->value.GetString(), uri->value.GetStringLength());
          const std::string reason = CheckUri(text);
          if (!reason.empty()) Refuse("Refusing {} \"{}\": {}", list, text, reason);
        }
      }
    }
    const std::string text(bytes.begin(), bytes.end());
    if (!parser.LoadASCIIFromString(&_model, &err, &warn, text.data(),
                                    static_cast<unsigned int>(text.size()), io.folder)) {
      Refuse("Failed to load GLTF: {}\nErr: {}\nWarn: {}", _file, err, warn);
    }
  } else {
    throw std::runtime_error("Unexpected GLTF file extension " + extension);
  }
  // Warnings and non-fatal errors from a successful parse are logged only.
  if (!warn.empty()) LogVerbose("  [gltf] Warning: {}", warn);
  if (!err.empty()) LogVerbose("  [gltf] Error: {}", err);
}

// Everything the steps index is checked here, once, so that they can index freely.
void Import::CheckReferences() {
  // Buffer views are checked before accessors, since CheckAccessor relies on each view lying
  // inside its buffer.
  const auto& m = _model;
  // A negative index, including -1, is out of range for this test, so optional references test for
  // -1 first.
  auto in = [](int index, size_t size) { return index >= 0 && size_t(index) < size; };
  for (size_t i = 0; i < m.bufferViews.size(); ++i) {
    const auto& view = m.bufferViews[i];
    if (!in(view.buffer, m.buffers.size()))
      Refuse("buffer view {}: buffer index {} out of range", i, view.buffer);
    const uint64_t end = uint64_t(view.byteOffset) + uint64_t(view.byteLength);
    if (end > m.buffers[size_t(view.buffer)].data.size())
      Refuse("buffer view {}: bytes {} to {} lie past the end of buffer {} ({} bytes)", i,
             view.byteOffset, end, view.buffer, m.buffers[size_t(view.buffer)].data.size());
    // A stride of 0 means tightly packed; any other value must lie between 4 and 252.
    if (view.byteStride != 0 && (view.byteStride < 4 || view.byteStride > 252))
      Refuse("buffer view {}: byte stride {} out of range", i, view.byteStride);
  }
  for (size_t i = 0; i < m.accessors.size(); ++i) CheckAccessor(int(i), "accessor");
  for (size_t i = 0; i < m.samplers.size(); ++i) (void)i;
  for (size_t i = 0; i < m.textures.size(); ++i) {
    const auto& texture = m.textures[i];
    if (!in(texture.source, m.images.size()))
      Refuse("texture {}: image index {} out of range", i, texture.source);
    if (texture.sampler != -1 && !in(texture.sampler, m.samplers.size()))
      Refuse("texture {}: sampler index {} out of range", i, texture.sampler);
  }
  for (size_t i = 0; i < m.images.size(); ++i) {
    const auto& image = m.images[i];
    if (image.bufferView != -1 && !in(image.bufferView, m.bufferViews.size()))
      Refuse("image {}: buffer view index {} out of range", i, image.bufferView);
  }
  for (size_t i = 0; i < m.materials.size(); ++i) {
    const auto& material = m.materials[i];
    // Only keys containing "Texture" are checked. JsonIndex makes a fractional, negative or NaN
    // index fail as well.
    for (const auto* map : {&material.values, &material.additionalValues}) {
      for (const auto& [key, value] : *map) {
        auto index = value.json_double_value.find("index");
        if (index != value.json_double_value.end() &&
            (key.find("Texture") != std::string::npos) &&
            !in(JsonIndex(index->second), m.textures.size()))
          Refuse("material {}: {} texture index {} out of range", i, key, index->second);
      }
    }
    // The array lengths are fixed here, so GetMaterials can index c[0..3] and c[0..2] without
    // checks.
    auto base = material.values.find("baseColorFactor");
    if (base != material.values.end() && base->second.number_array.size() != 4)
      Refuse("material {}: baseColorFactor has {} numbers, expected 4", i,
             base->second.number_array.size());
    auto emissive = material.additionalValues.find("emissiveFactor");
    if (emissive != material.additionalValues.end() && emissive->second.number_array.size() != 3)
      Refuse("material {}: emissiveFactor has {} numbers, expected 3", i,
             emissive->second.number_array.size());
  }
  for (size_t i = 0; i < m.meshes.size(); ++i) {
    for (size_t p = 0; p < m.meshes[i].primitives.size(); ++p) {
      const auto& primitive = m.meshes[i].primitives[p];
      if (primitive.material != -1 && !in(primitive.material, m.materials.size()))
        Refuse("mesh {} primitive {}: material index {} out of range", i, p, primitive.material);
      if (primitive.indices != -1 && !in(primitive.indices, m.accessors.size()))
        Refuse("mesh {} primitive {}: index accessor {} out of range", i, p, primitive.indices);
      for (const auto& [name, accessor] : primitive.attributes)
        if (!in(accessor, m.accessors.size()))
          Refuse("mesh {} primitive {}: {} accessor {} out of range", i, p, name, accessor);
      for (const auto& target : primitive.targets)
        for (const auto& [name, accessor] : target)
          if (!in(accessor, m.accessors.size()))
            Refuse("mesh {} primitive {}: morph {} accessor {} out of range", i, p, name, accessor);
    }
  }
  // Node array lengths are fixed here for GetNodes, which indexes translation, rotation and scale
  // directly.
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const auto& node = m.nodes[i];
    if (node.mesh != -1 && !in(node.mesh, m.meshes.size()))
      Refuse("node {}: mesh index {} out of range", i, node.mesh);
    if (!node.matrix.empty() && node.matrix.size() != 16)
      Refuse("node {}: matrix has {} numbers, expected 16", i, node.matrix.size());
    if (!node.translation.empty() && node.translation.size() != 3)
      Refuse("node {}: translation has {} numbers, expected 3", i, node.translation.size());
    if (!node.rotation.empty() && node.rotation.size() != 4)
      Refuse("node {}: rotation has {} numbers, expected 4", i, node.rotation.size());
    if (!node.scale.empty() && node.scale.size() != 3)
      Refuse("node {}: scale has {} numbers, expected 3", i, node.scale.size());
  }
  for (size_t a = 0; a < m.animations.size(); ++a) {
    const auto& animation = m.animations[a];
    for (size_t s = 0; s < animation.samplers.size(); ++s) {
      const auto& sampler = animation.samplers[s];
      // Sampler accessors must exist; a channel's sampler index is checked later, in
      // GetAnimations.
      if (!in(sampler.input, m.accessors.size()) || !in(sampler.output, m.accessors.size()))
        Refuse("animation {} sampler {}: accessor index out of range", a, s);
    }
    for (size_t c = 0; c < animation.channels.size(); ++c) {
      const auto& channel = animation.channels[c];
      if (channel.target_node != -1 && !in(channel.target_node, m.nodes.size()))
        Refuse("animation {} channel {}: node index {} out of range", a, c, channel.target_node);
    }
  }
  CheckNodeGraph();
}

void Import::CheckAccessor(int index, const char* what) {
  const auto& accessor = _model.accessors[size_t(index)];
  // Sparse accessors pass here and are refused by Locate when they are read.
  if (accessor.sparse.isSparse) return;  // refused where it is read
  if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= _model.bufferViews.size())
    Refuse("{} {}: buffer view index {} out of range", what, index, accessor.bufferView);
  const int component_size = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
  const int components = tinygltf::GetNumComponentsInType(uint32_t(accessor.type));
  if (component_size <= 0) Refuse("{} {}: unknown component type {}", what, index, accessor.componentType);
  if (components <= 0) Refuse("{} {}: unknown type {}", what, index, accessor.type);
  const auto& view = _model.bufferViews[size_t(accessor.bufferView)];
  const uint64_t element = uint64_t(component_size) * uint64_t(components);
  const uint64_t stride = view.byteStride != 0 ? uint64_t(view.byteStride) : element;
  if (stride < element)
    Refuse("{} {}: stride {} of buffer view {} is smaller than its {}-byte elements", what, index,
           stride, accessor.bufferView, element);
  if (accessor.count == 0) return;
  // The last element's end: offset 8, count 10, stride 16, element 12 gives 8 + 9·16 + 12 = 164,
  // which must fit the view's byteLength. The 2^40 cap keeps (count−1)·stride far below 2^64.
  const uint64_t end = uint64_t(accessor.byteOffset) + (uint64_t(accessor.count) - 1) * stride + element;
  if (uint64_t(accessor.count) > (uint64_t(1) << 40) || end > view.byteLength)
    Refuse("{} {}: {} elements of {} bytes with stride {} from offset {} do not fit buffer view {} "
           "({} bytes)",
           what, index, accessor.count, element, stride, accessor.byteOffset, accessor.bufferView,
           view.byteLength);
}

// Every node has at most one parent, names existing children, and is not its own
// ancestor.
void Import::CheckNodeGraph() {
  // The first loop gives each node one parent at most; the second walks up from each node. With
  // 0→1 and 1→0, walking up from 0 reaches 1 and then 0, and refuses. The step count stops any
  // walk longer than the node list.
  const auto& nodes = _model.nodes;
  std::vector<int> parent(nodes.size(), -1);
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (int child : nodes[i].children) {
      if (child < 0 || size_t(child) >= nodes.size())
        Refuse("node {}: child index {} out of range", i, child);
      if (size_t(child) == i) Refuse("node {} is its own ancestor", i);
      if (parent[size_t(child)] != -1)
        Refuse("node {} has two parents, nodes {} and {}", child, parent[size_t(child)], i);
      parent[size_t(child)] = int(i);
    }
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    size_t steps = 0;
    for (int p = parent[i]; p != -1; p = parent[size_t(p)]) {
      if (size_t(p) == i || ++steps > nodes.size()) Refuse("node {} is its own ancestor", i);
    }
  }
}

template <typename Step>
void Import::Guarded(const char* name, Step step) {
  try {
    step();
  } catch (const FatalException&) {
    throw;
  } catch (const std::exception& e) {
    ExitMsg(__FILE__, __LINE__, fmt::format("{}() failed: {}\n(model {})", name, e.what(), _file));
  }
}

// Parse, then a check for more than one scene, then CheckReferences, then the four steps. The
// steps rely on the checks having passed.
void Import::Run(const std::vector<unsigned char>& bytes) {
  LogVerbose("  [gltf] gltf loader: {}", _file);
  Parse(bytes);
  if (_model.scenes.size() > 1)
    Refuse("[gltf] Don't know how to deal with {} scenes in a file!", _model.scenes.size());
  CheckReferences();
  LogVerbose("  [gltf] {}{}{}{}", _file,
             _model.materials.empty() ? "" : fmt::format(", materials: {}", _model.materials.size()),
             _model.textures.empty() ? "" : fmt::format(", textures: {}", _model.textures.size()),
             _model.animations.empty() ? "" : fmt::format(", animations: {}", _model.animations.size()));
  Guarded("get_materials", [this] { GetMaterials(); });
  Guarded("get_objects", [this] { GetObjects(); });
  Guarded("get_nodes", [this] { GetNodes(); });
  Guarded("get_animations", [this] { GetAnimations(); });
  LogVerbose("  [gltf] gltf loader done: {}", _file);
}

// ---- materials --------------------------------------------------------------------------

std::shared_ptr<Texture> Import::MakeTexture(const tinygltf::Parameter& value,
                                             const std::string& key) {
  // CheckReferences has already proved this index and the texture's image in range. A missing
  // "index" throws like a failed map lookup, and Guarded turns that into an exit.
  auto found = value.json_double_value.find("index");
  if (found == value.json_double_value.end()) ThrowInvalidMapKey();
  const auto& texture = _model.textures[size_t(JsonIndex(found->second))];
  const auto& image = _model.images[size_t(texture.source)];
  std::string name = image.name;
  // A missing image name is made from the file and key: baseColorTexture adds "_baseColorTexture",
  // while for other keys the key is appended directly, as in "car.gltfnormalTexture".
  if (name.empty()) name = _file + (key == "baseColorTexture" ? "_baseColorTexture" : key);
  if (image.pixel_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      image.pixel_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
    Refuse("Unexpected GLTF Texture component type {}", image.pixel_type);
  if (image.image.empty()) Refuse("Unexpected zero data size for image");
  // Images decoded by CallbackLoadImage are 3 or 4 channels of 8 bits; the byte count must also
  // equal width·height·channels.
  if ((image.component != 3 && image.component != 4) || image.bits != 8 ||
      image.image.size() != size_t(image.width) * size_t(image.height) * size_t(image.component))
    Refuse("image {}: {} channels of {} bits are not supported", name, image.component, image.bits);
  // With create_textures off, all checks still run, but no Texture is made.
  if (!_create_textures) return nullptr;
  return std::make_shared<Texture>(name, image.image, image.component, uint32_t(image.width),
                                   uint32_t(image.height), true, true,
                                   GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_LINEAR);
}

void Import::GetMaterials() {
  LogVerbose("  [gltf] [materials] Adding {} materials", _model.materials.size());
  int unnamed = 0;
  for (const auto& source : _model.materials) {
    // Each material starts as a copy of DefaultWhite. Unnamed ones are numbered in order:
    // _material0, _material1, and so on.
    auto material = std::make_shared<Material>(DefaultWhite);
    material->name = source.name.empty() ? fmt::format("{}_material{}", _file, unnamed++) : source.name;
    LogVerbose("  [gltf] [materials]   Adding material: {}", material->name);
    auto number = [&](const std::string& key, const tinygltf::Parameter& value) {
      // A value that is not a number is refused rather than read as zero.
      if (!value.has_number_value) Refuse("material {}: {} is not a number", material->name, key);
      return ToFloat(value.number_value);
    };
    for (const auto& [key, value] : source.values) {
      if (key == "baseColorFactor") {
        const auto& c = value.number_array;
        material->base_color_factor = glm::vec4(ToFloat(c[0]), ToFloat(c[1]), ToFloat(c[2]), ToFloat(c[3]));
      } else if (key == "baseColorTexture") {
        material->base_color_texture = MakeTexture(value, key);
      } else if (key == "metallicFactor") {
        material->metallic_factor = number(key, value);
      } else if (key == "metallicRoughnessTexture") {
        material->metallic_roughness_texture = MakeTexture(value, key);
      } else if (key == "roughnessFactor") {
        material->roughness_factor = number(key, value);
      } else {
        // An unknown key throws; Guarded turns that into an exit naming get_materials.
        throw std::runtime_error("[gltf] [materials]    Unhandled material value: " + key);
      }
    }
    for (const auto& [key, value] : source.additionalValues) {
      if (key == "alphaCutoff") {
        material->alpha_cutoff = number(key, value);
      } else if (key == "alphaMode") {
        if (value.string_value == "MASK") material->alpha_mode = AlphaModeMask;
        else if (value.string_value == "BLEND") material->alpha_mode = AlphaModeBlend;
        else if (value.string_value == "OPAQUE") material->alpha_mode = AlphaModeOpaque;
        else throw std::runtime_error(fmt::format("  [gltf] [materials]    Unhandled alphaMode: {}", value.string_value));
      } else if (key == "doubleSided") {
        material->double_sided = value.bool_value;
      } else if (key == "emissiveFactor") {
        const auto& c = value.number_array;
        material->emissive_factor = glm::vec3(ToFloat(c[0]), ToFloat(c[1]), ToFloat(c[2]));
      } else if (key == "emissiveTexture") {
        material->emissive_texture = MakeTexture(value, key);
      } else if (key == "normalTexture") {
        material->normal_texture = MakeTexture(value, key);
      } else if (key == "occlusionTexture") {
        material->occlusion_texture = MakeTexture(value, key);
      } else {
        throw std::runtime_error("[gltf] [materials]    Unhandled additional material value: " + key);
      }
    }
    // Pushed in file order, so gp.material + _material_offset finds the same material later.
    _scene.materials.push_back(std::move(material));
  }
}

// ---- meshes -------------------------------------------------------------------------------

Import::AccessorBytes Import::Locate(int accessor_index) const {
  // The start pointer is buffer data + view offset + accessor offset; CheckAccessor has proved the
  // whole range lies inside the view.
  const auto& accessor = _model.accessors[size_t(accessor_index)];
  if (accessor.sparse.isSparse) Refuse("Panic! Sparse accessor, no clue what that means");
  const auto& view = _model.bufferViews[size_t(accessor.bufferView)];
  const auto& buffer = _model.buffers[size_t(view.buffer)];
  const uint32_t components = uint32_t(tinygltf::GetNumComponentsInType(uint32_t(accessor.type)));
  const size_t size = size_t(tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType)));
  const size_t stride = view.byteStride != 0 ? view.byteStride : size * components;
  return {accessor, components, size, stride,
          buffer.data.data() + view.byteOffset + accessor.byteOffset};
}

uint32_t Import::ReadFloats(int accessor_index, std::vector<float>& out) {
  // Always clears out, and returns the components per element, so callers can check the shape.
  const auto [accessor, components, size, stride, start] = Locate(accessor_index);
  out.clear();
  out.reserve(accessor.count * components);
  // Element by element with the view's stride: interleaved attributes read correctly.
  if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    for (size_t i = 0; i < accessor.count; ++i) {
      for (uint32_t c = 0; c < components; ++c) {
        float v;
        // memcpy reads values that may be unaligned within the buffer; float components are 4
        // bytes apart and doubles 8.
        std::memcpy(&v, start + i * stride + c * 4, 4);
        out.push_back(v);
      }
    }
  } else if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE) {
    for (size_t i = 0; i < accessor.count; ++i) {
      for (uint32_t c = 0; c < components; ++c) {
        double v;
        std::memcpy(&v, start + i * stride + c * 8, 8);
        out.push_back(ToFloat(v));
      }
    }
  } else if (accessor.componentType >= TINYGLTF_COMPONENT_TYPE_BYTE &&
             accessor.componentType <= TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
    // Integer attributes, normalized or not, are refused instead of converted.
    Refuse("GLTF refusing to cast integer type {} vector to floats", accessor.componentType);
  } else {
    Refuse("Unknown GLTF component type {}", accessor.componentType);
  }
  return components;
}

// Appends to out instead of clearing it. Signed component types are read as their unsigned bits.
uint32_t Import::ReadIndices(int accessor_index, std::vector<uint32_t>& out) {
  const auto [accessor, components, size, stride, start] = Locate(accessor_index);
  switch (accessor.componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      break;
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
    case TINYGLTF_COMPONENT_TYPE_DOUBLE:
      Refuse("GLTF refusing to cast floating points to integers");
    default:
      Refuse("Unknown GLTF component type {}", accessor.componentType);
  }
  out.reserve(out.size() + accessor.count * components);
  for (size_t i = 0; i < accessor.count; ++i) {
    for (uint32_t c = 0; c < components; ++c) {
      const unsigned char* p = start + i * stride + c * size;
      if (size == 1) {
        out.push_back(*p);
      } else if (size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        out.push_back(v);
      } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        out.push_back(v);
      }
    }
  }
  return components;
}

void Import::GetObjects() {
  LogVerbose("  [gltf] [objects] Adding {} meshes", _model.meshes.size());
  for (size_t mesh_number = 0; mesh_number < _model.meshes.size(); ++mesh_number) {
    GetMesh(_model.meshes[mesh_number]);
  }
}

void Import::GetMesh(const tinygltf::Mesh& source) {
  LogVerbose("  [gltf] [objects]  Adding mesh {} with {} primitive vectors", source.name,
             source.primitives.size());
  // Each primitive is registered in the scene list before it is filled; its index there is its
  // position in scene.primitives.
  auto& mesh = _scene.AddMesh();
  mesh->name = source.name;
  for (const auto& gp : source.primitives) {
    auto primitive = std::make_shared<Primitive>();
    primitive->name = source.name;
    _scene.primitives.push_back(primitive);
    mesh->AddPrimitive(uint32_t(_scene.primitives.size() - 1), primitive);
    GetPrimitive(source, gp, *primitive);
  }
}

void Import::GetPrimitive(const tinygltf::Mesh& source, const tinygltf::Primitive& gp,
                          Primitive& primitive) {
  // Primitives without an index accessor are refused.
  if (gp.indices < 0) Refuse("GLTF Primitive indices is less than 0, don't know what to do");
  LogVerbose("  [gltf] [objects]   Adding primitive with {}", ModeName(gp.mode));
  // Order matters: the vertex count from the attributes bounds the indices and the morph targets
  // that are read after it.
  AssignMaterial(gp, primitive);
  ReadAttributes(source, gp, primitive);
  const uint32_t vertices = CheckAttributeCounts(source, primitive);
  switch (gp.mode) {
    // Mode values 0, 1, 2, 4, 5 and 6 are taken as they are; any other value, 3 included, is
    // refused.
    case 0: case 1: case 2: case 4: case 5: case 6:
      primitive.mode = GLenum(gp.mode);
      break;
    default:
      Refuse("Unexpected primitive mode: {}", gp.mode);
  }
  ReadPrimitiveIndices(source, gp, primitive, vertices);
  ReadMorphTargets(source, gp, primitive, vertices);
}

void Import::AssignMaterial(const tinygltf::Primitive& gp, Primitive& primitive) {
  if (gp.material < 0) {
    // Primitives without a material share the scene's default material.
    auto [index, material] = _scene.GetDefaultMaterial();
    primitive.materialIndex = index;
    primitive.material = material;
  } else {
    primitive.materialIndex = gp.material + _material_offset;
    // at() throws when the offset index is missing, and Guarded turns that into an exit.
    primitive.material = _scene.materials.at(size_t(primitive.materialIndex));
  }
}

void Import::ReadAttributes(const tinygltf::Mesh& source, const tinygltf::Primitive& gp,
                            Primitive& primitive) {
  // Only the five names below are read; any other attribute, such as TEXCOORD_1, refuses the whole
  // model.
  for (const auto& [name, accessor] : gp.attributes) {
    if (name == "COLOR_0") {
      primitive.colorComponents = ReadFloats(accessor, primitive.colors);
      if (primitive.colorComponents != 3 && primitive.colorComponents != 4)
        Refuse("mesh {}: COLOR_0 has {} components", source.name, primitive.colorComponents);
    } else if (name == "NORMAL") {
      primitive.normalComponents = ReadFloats(accessor, primitive.normals);
      if (primitive.normalComponents != 3)
        Refuse("mesh {}: NORMAL has {} components", source.name, primitive.normalComponents);
    } else if (name == "POSITION") {
      primitive.positionComponents = ReadFloats(accessor, primitive.positions);
      if (primitive.positionComponents != 3)
        Refuse("mesh {}: POSITION has {} components", source.name, primitive.positionComponents);
    } else if (name == "TANGENT") {
      ReadTangents(accessor, primitive);
    } else if (name == "TEXCOORD_0") {
      primitive.texCoordComponents = ReadFloats(accessor, primitive.texCoords);
      if (primitive.texCoordComponents != 2)
        Refuse("mesh {}: TEXCOORD_0 has {} components", source.name, primitive.texCoordComponents);
    } else {
      Refuse("Unexpected attribute: {}", name);
    }
    primitive.attributesDirty = true;
  }
}

// The renderer takes three tangent components; a fourth (the handedness) is dropped.
void Import::ReadTangents(int accessor, Primitive& primitive) {
  // Two vec4 tangents (8 floats) become 6 floats, dropping the fourth value of each.
  const uint32_t components = ReadFloats(accessor, primitive.tangents);
  if (components == 4) {
    LogVerbose("         WARNING: Converting {} vec4 tangents to vec3",
               primitive.tangents.size() / 4);
    std::vector<float> three;
    three.reserve(primitive.tangents.size() / 4 * 3);
    for (size_t i = 0; i + 3 < primitive.tangents.size(); i += 4)
      three.insert(three.end(), primitive.tangents.begin() + std::ptrdiff_t(i),
                   primitive.tangents.begin() + std::ptrdiff_t(i + 3));
    primitive.tangents = std::move(three);
  } else if (components != 3) {
    Refuse("Unexpected stride {}", components);
  }
  primitive.tangentComponents = 3;
}

// Every attribute has one element per position; returns the vertex count.
uint32_t Import::CheckAttributeCounts(const tinygltf::Mesh& source, const Primitive& primitive) {
  if (primitive.positionComponents == 0) Refuse("mesh {}: a primitive without POSITION", source.name);
  // Every present attribute must have exactly components·vertices floats. With 10 vertices, NORMAL
  // needs 30 floats and TEXCOORD_0 needs 20.
  const uint32_t vertices = primitive.VertexCount();
  auto check_count = [&](const char* what, const std::vector<float>& list, uint32_t components) {
    if (components != 0 && list.size() != size_t(vertices) * components)
      Refuse("mesh {}: {} has {} elements, POSITION has {}", source.name, what,
             list.size() / components, vertices);
  };
  check_count("NORMAL", primitive.normals, primitive.normalComponents);
  check_count("TANGENT", primitive.tangents, primitive.tangentComponents);
  check_count("TEXCOORD_0", primitive.texCoords, primitive.texCoordComponents);
  check_count("COLOR_0", primitive.colors, primitive.colorComponents);
  return vertices;
}

void Import::ReadPrimitiveIndices(const tinygltf::Mesh& source, const tinygltf::Primitive& gp,
                                  Primitive& primitive, uint32_t vertices) {
  LogVerbose("  [gltf] [objects]    Indices: ");
  // Indices must be scalars, and each must name an existing vertex: with 10 vertices, index 10 is
  // refused.
  const uint32_t index_components = ReadIndices(gp.indices, primitive.indices);
  if (index_components != 1) Refuse("GLTF indices have unexpected stride {}", index_components);
  for (uint32_t index : primitive.indices) {
    if (index >= vertices)
      Refuse("mesh {}: index {} is past the {} vertices of its primitive", source.name, index,
             vertices);
  }
  primitive.indicesDirty = true;
}

void Import::ReadMorphTargets(const tinygltf::Mesh& source, const tinygltf::Primitive& gp,
                              Primitive& primitive, uint32_t vertices) {
  // Each target attribute must be vec3, match a vec3 base attribute, and hold vertices·3 floats. A
  // morph NORMAL on a primitive without normals is refused.
  for (const auto& target : gp.targets) {
    LogVerbose("  [gltf] [objects]    Morph target: ");
    MorphTarget& morph = primitive.AddMorphTarget();
    for (const auto& [name, accessor] : target) {
      std::vector<float>* list = nullptr;
      uint32_t base_components = 0;
      if (name == "POSITION") {
        list = &morph.positions;
        base_components = primitive.positionComponents;
      } else if (name == "NORMAL") {
        list = &morph.normals;
        base_components = primitive.normalComponents;
      } else if (name == "TANGENT") {
        list = &morph.tangents;
        base_components = primitive.tangentComponents;
      } else {
        Refuse("Uaaah, not supporting morph vec type {} yet!", name);
      }
      const uint32_t components = ReadFloats(accessor, *list);
      if (components != 3 || base_components != 3 || list->size() != size_t(vertices) * 3)
        Refuse("mesh {}: morph target {} does not match the primitive's {} vertices",
               source.name, name, vertices);
    }
  }
}

// ---- nodes --------------------------------------------------------------------------------

std::string Import::UniqueName(const std::string& wanted) {
  // If "car-wheel" is taken, this tries "car-wheel-1", then "car-wheel-2", and records the first
  // free one.
  std::string name = wanted;
  for (int k = 1; _names.count(name) != 0; ++k) name = fmt::format("{}-{}", wanted, k);
  _names.insert(name);
  return name;
}

void Import::GetNodes() {
  LogVerbose("  [gltf] [nodes] Adding {} nodes", _model.nodes.size());
  // The master node is index 0, and its name and every existing name are reserved before the
  // file's names are given.
  _scene.EnsureMasterNode();
  for (const auto& node : _scene.nodes) _names.insert(node->name);
  uint32_t file_parent = 0;
  // As a sub node, the file hangs under its own group node below the master, instead of under the
  // master directly.
  if (_as_sub_node) {
    auto& group = _scene.AddNode(UniqueName(_stem), 0);
    _scene.nodes[0]->children.push_back(group->index);
    file_parent = group->index;
  }
  // File node i becomes scene node _node_base + i. With 3 nodes already present, a file child
  // index of 2 becomes scene node 5.
  _node_base = int32_t(_scene.nodes.size());
  for (const auto& source : _model.nodes) {
    // An unnamed node is named by the node count at that moment, which is the index AddNode gives
    // it.
    const std::string wanted = source.name.empty()
                                   ? fmt::format("{}-{}", _stem, _scene.nodes.size())
                                   : fmt::format("{}-{}", _stem, source.name);
    auto& node = _scene.AddNode(UniqueName(wanted));
    for (int child : source.children) node->children.push_back(uint32_t(_node_base + child));
    if (source.mesh >= 0) node->meshes.push_back(uint32_t(source.mesh + _mesh_offset));
    // The matrix comes first, then translation, rotation and scale are multiplied on the right in
    // that order. glm::quat takes w first, so the fourth stored number comes first.
    glm::mat4 m(1.0f);
    if (!source.matrix.empty()) {
      float values[16];
      for (int i = 0; i < 16; ++i) values[i] = ToFloat(source.matrix[size_t(i)]);
      m = glm::make_mat4(values);
    }
    if (!source.translation.empty())
      m = glm::translate(m, glm::vec3(ToFloat(source.translation[0]), ToFloat(source.translation[1]),
                                      ToFloat(source.translation[2])));
    if (!source.rotation.empty())
      m = m * glm::mat4_cast(glm::quat(ToFloat(source.rotation[3]), ToFloat(source.rotation[0]),
                                       ToFloat(source.rotation[1]), ToFloat(source.rotation[2])));
    if (!source.scale.empty())
      m = glm::scale(m, glm::vec3(ToFloat(source.scale[0]), ToFloat(source.scale[1]),
                                  ToFloat(source.scale[2])));
    node->SetMatrix(m);
    for (double w : source.weights) node->morph_weights.push_back(ToFloat(w));
    if (!node->children.empty() || !node->meshes.empty())
      LogVerbose("  [gltf] [nodes]  Added node '{}' with {} children and {} mesh(es).", node->name,
                 node->children.size(), node->meshes.size());
  }
  LogVerbose("  [gltf] [nodes] Setting parents");
  // Parents are set from the children lists of every scene node, including nodes from earlier
  // imports.
  for (const auto& node : _scene.nodes) {
    for (uint32_t child : node->children) {
      if (child < _scene.nodes.size()) _scene.nodes[child]->parent = int32_t(node->index);
    }
  }
  LogVerbose("  [gltf] [nodes] Setting parentless to be children of '{}'",
             _scene.nodes[file_parent]->name);
  // Every node after the master that still has no parent is hung under file_parent.
  for (size_t i = 1; i < _scene.nodes.size(); ++i) {
    auto& node = _scene.nodes[i];
    if (node->parent < 0) {
      _scene.nodes[file_parent]->children.push_back(node->index);
      node->parent = int32_t(file_parent);
    }
  }
}

// ---- animations ---------------------------------------------------------------------------

// A JSON-like text of a glTF "extras" value for the information lines: nesting beyond a
// few levels and text beyond a few hundred characters are cut short with "...", so a
// file cannot make the line arbitrarily deep or long.
void AppendValueText(const tinygltf::Value& v, int depth, std::string& out) {
  // Stops adding once the text passes 256 characters and marks nesting below 8 levels with "...".
  // A final cut trims any overflow to 256 characters plus "...".
  constexpr size_t kMaxLength = 256;
  if (out.size() > kMaxLength) return;
  if (depth > 8) {
    out += "...";
    return;
  }
  if (v.IsBool()) {
    out += v.Get<bool>() ? "true" : "false";
  } else if (v.IsNumber()) {
    out += fmt::format("{}", v.GetNumberAsDouble());
  } else if (v.IsString()) {
    out += '"' + v.Get<std::string>() + '"';
  } else if (v.IsArray()) {
    out += '[';
    for (size_t i = 0; i < v.ArrayLen() && out.size() <= kMaxLength; ++i) {
      if (i > 0) out += ", ";
      AppendValueText(v.Get(static_cast<int>(i)), depth + 1, out);
    }
    out += ']';
  } else if (v.IsObject()) {
    out += '{';
    bool first = true;
    for (const std::string& key : v.Keys()) {
      if (out.size() > kMaxLength) break;
      if (!first) out += ", ";
      first = false;
      out += '"' + key + "\": ";
      AppendValueText(v.Get(key), depth + 1, out);
    }
    out += '}';
  } else if (v.IsBinary()) {
    out += "<binary>";
  }
  if (out.size() > kMaxLength) out.replace(kMaxLength, std::string::npos, "...");
}

std::string ValueText(const tinygltf::Value& v) {
  std::string out;
  AppendValueText(v, 0, out);
  return out;
}

// One channel list per animation, one channel per glTF channel. Keyframe times must be scalars;
// values keep whatever component count their accessor has.
void Import::GetAnimations() {
  LogVerbose("  [gltf] [anims] Adding {} animations", _model.animations.size());
  for (const auto& animation : _model.animations) {
    _scene.animations.push_back(std::make_unique<AnimationChannelList>());
    auto& list = *_scene.animations.back();
    LogVerbose("  [gltf] [anims]  Anim '{}', extras '{}'", animation.name, ValueText(animation.extras));
    LogVerbose("  [gltf] [anims]   {} channels:", animation.channels.size());
    for (const auto& source : animation.channels) {
      list.push_back(std::make_unique<AnimationChannel>());
      AnimationChannel& channel = *list.back();
      LogVerbose("  [gltf] [anims]    sampler '{}', node '{}', target_path '{}'", source.sampler,
                 source.target_node, source.target_path);
      // Sampler indices are not covered by CheckReferences and are checked here; the throw reaches
      // Guarded.
      if (source.sampler < 0 || size_t(source.sampler) >= animation.samplers.size())
        throw std::out_of_range("invalid vector subscript");
      const auto& sampler = animation.samplers[size_t(source.sampler)];
      if (ReadFloats(sampler.input, channel.times) != 1) Refuse("Assert failed");
      channel.components = int32_t(ReadFloats(sampler.output, channel.values));
      if (source.target_path == "translation") channel.path = AnimationPathTranslation;
      else if (source.target_path == "rotation") channel.path = AnimationPathRotation;
      else if (source.target_path == "scale") channel.path = AnimationPathScale;
      else if (source.target_path == "weights") channel.path = AnimationPathWeights;
      else Refuse("    Totally unexpected target path: {}", source.target_path);
      // A channel without a target node keeps -1.
      channel.node = source.target_node < 0 ? -1 : _node_base + source.target_node;
    }
  }
}

// The offsets are taken from the scene before anything is added, matching how the imported indices
// are shifted.
void ImportBytes(const std::string& file, const std::vector<unsigned char>& bytes,
                 SceneData& scene, bool as_sub_node, bool create_textures) {
  Import import(file, scene, as_sub_node, create_textures, int32_t(scene.meshes.size()),
                int32_t(scene.materials.size()));
  import.Run(bytes);
}

}  // namespace

// Reads the whole file and imports it. Non-fatal exceptions become an exit naming the file, and
// fatal ones pass through.
void ImportGltf(const std::string& file, SceneData& scene, bool as_sub_node,
                bool create_textures) {
  try {
    const std::vector<unsigned char> bytes = LoadFile(file, "rb", false);
    ImportBytes(file, bytes, scene, as_sub_node, create_textures);
  } catch (const FatalException&) {
    throw;
  } catch (const std::exception& e) {
    OX_EXITF("GLTF_Loader constructor failed ({}):\n{}", file, e.what());
  }
}

// Stores the offsets before importing, so they describe where this file's meshes and materials
// begin.
GLTF_Loader::GLTF_Loader(const std::string& file, SceneData& scene, bool as_sub_node)
    : _file(file),
      _mesh_offset(int32_t(scene.meshes.size())),
      _material_offset(int32_t(scene.materials.size())) {
  ImportGltf(file, scene, as_sub_node, true);
}

// Installs a handler that turns fatal exits into exceptions, so refusals unwind instead of ending
// the process, and restores the previous handler afterwards. Textures are not created, so no GL
// context is needed. The fixed ".glb" name selects the binary parser.
int FuzzGltf(const uint8_t* data, size_t size) {
  FatalHandler previous = SetFatalHandler([](const FatalError& error) { throw FatalException(error); });
  try {
    SceneData scene;
    ImportBytes("fuzz/model.glb", std::vector<unsigned char>(data, data + size), scene, false, false);
  } catch (const FatalException&) {
    // Refused: the expected end of most inputs.
  }
  SetFatalHandler(std::move(previous));
  return 0;
}
