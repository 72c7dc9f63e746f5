// glTF import into scene records, without GL: names, transforms, tangents, morph targets,
// animations and interleaved data from the generator's fixtures, and the refusal of
// damaged files, each with the message that names the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/gltf_loader.h"
#include "objects3d/scene_data.h"
#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/log.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FatalMessage;

// OXTRELLE_BINARY_DIR is a macro supplied by the build, and the model fixtures are generated
// beneath it.
const fs::path kGenerated = fs::path(OXTRELLE_BINARY_DIR) / "generated";

class GltfImport : public ::testing::Test {
 protected:
  // SetUp moves into the generated folder so that relative model paths resolve there. The previous
  // directory is saved first so TearDown can return to it.
  void SetUp() override {
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    ASSERT_TRUE(fs::is_directory(kGenerated / "test_models")) << "build oxtrelle-models first";
    previous_ = fs::current_path();
    fs::current_path(kGenerated);
  }
  // Restoring the directory here also covers the tests that move into their own temporary folders.
  void TearDown() override {
    fs::current_path(previous_);
    ResetDataFileService();
  }

  // Returns the first node with the given name. If none exists, it records a failure and returns a
  // static empty node so the test can go on without crashing on the reference.
  static const SceneNode& Named(const SceneData& scene, const std::string& name) {
    for (const auto& node : scene.nodes) {
      if (node->name == name) return *node;
    }
    ADD_FAILURE() << "no node " << name;
    static SceneNode none("", 0);
    return none;
  }
  static std::vector<std::string> Names(const SceneData& scene) {
    std::vector<std::string> names;
    for (const auto& node : scene.nodes) names.push_back(node->name);
    return names;
  }

  // Held for the whole test so that FatalMessage can capture fatal errors as text.
  testsupport::ThrowOnFatal fatal_;
  fs::path previous_;
};

// Compares the two matrices element by element to within 1e-5, indexing column first as glm stores
// them. A mismatch reports the column and row.
void ExpectMatrixNear(const glm::mat4& actual, const glm::mat4& expected) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(actual[c][r], expected[c][r], 1e-5f) << "column " << c << " row " << r;
}

TEST_F(GltfImport, NamesAreMadeUniqueAndIndicesRebasedAcrossLoads) {
  const std::string file = "test_models/objects3d/cube.glb";
  SceneData scene;
  ImportGltf(file, scene, false, false);
  // The unnamed node takes the node count at its turn: master + two cubes.
  EXPECT_EQ(Names(scene), (std::vector<std::string>{"Master node", "cube-Cube", "cube-Cube-1", "cube-3"}));
  ASSERT_EQ(scene.materials.size(), 1u);
  // An unnamed material is named after the file path plus its index in the file.
  EXPECT_EQ(scene.materials[0]->name, file + "_material0");
  for (size_t i = 1; i < scene.nodes.size(); ++i) EXPECT_EQ(scene.nodes[i]->parent, 0);
  EXPECT_EQ(scene.nodes[0]->children, (std::vector<uint32_t>{1, 2, 3}));

  // The second load continues the suffixes and rebases every index. Its mesh becomes 1, its
  // material 1 (the same object as scene.materials[1]) and its primitive 1. Without a group node,
  // all six imported nodes hang from the master node.
  ImportGltf(file, scene, false, false);
  EXPECT_EQ(Named(scene, "cube-Cube-2").meshes, std::vector<uint32_t>{1});
  EXPECT_EQ(Named(scene, "cube-Cube").meshes, std::vector<uint32_t>{0});
  ASSERT_EQ(scene.meshes.size(), 2u);
  EXPECT_EQ(scene.meshes[1]->primitives[0]->materialIndex, 1);
  EXPECT_EQ(scene.meshes[1]->primitives[0]->material, scene.materials[1]);
  EXPECT_EQ(scene.meshes[1]->primitiveIndexes, std::vector<uint32_t>{1});
  EXPECT_EQ(scene.nodes[0]->children.size(), 6u);
}

TEST_F(GltfImport, TheStockCubeLoadedThreeTimes) {
  SceneData scene;
  for (int i = 0; i < 3; ++i) ImportGltf("data/models/zendrift/cube_flat/cube_flat.glb", scene, false, false);
  EXPECT_EQ(Names(scene), (std::vector<std::string>{"Master node", "cube_flat-Cube", "cube_flat-Cube-1",
                                                     "cube_flat-Cube-2"}));
  // Each load adds its own material even when the name repeats, and a named material keeps its
  // name without a suffix.
  EXPECT_EQ(scene.materials.size(), 3u);
  EXPECT_EQ(scene.materials[2]->name, "Material");
  EXPECT_EQ(Named(scene, "cube_flat-Cube-2").meshes, std::vector<uint32_t>{2});
  ASSERT_EQ(scene.meshes[2]->primitives.size(), 1u);
  EXPECT_EQ(scene.meshes[2]->primitives[0]->materialIndex, 2);
}

TEST_F(GltfImport, GroupNodeCarriesTheStemAndHoldsTheFile) {
  SceneData scene;
  // With the third argument set to true, each load adds a node named after the file stem, with
  // suffixes on repeats. That node sits under the master node and holds the file's own nodes.
  ImportGltf("test_models/objects3d/cube.glb", scene, true, false);
  ImportGltf("test_models/objects3d/cube.glb", scene, true, false);
  const SceneNode& first = Named(scene, "cube");
  const SceneNode& second = Named(scene, "cube-1");
  EXPECT_EQ(scene.nodes[0]->children, (std::vector<uint32_t>{first.index, second.index}));
  EXPECT_EQ(first.children.size(), 3u);
  EXPECT_EQ(Named(scene, "cube-Cube-1").parent, int32_t(first.index));
  EXPECT_EQ(Named(scene, "cube-Cube-2").parent, int32_t(second.index));
}

TEST_F(GltfImport, VertexDataArrivesAsTheRendererWantsIt) {
  SceneData scene;
  ImportGltf("test_models/objects3d/cube.glb", scene, false, false);
  const Primitive& p = *scene.primitives.at(0);
  EXPECT_EQ(p.name, "CubeMesh");
  EXPECT_EQ(p.positionComponents, 3u);
  EXPECT_EQ(p.normalComponents, 3u);
  EXPECT_EQ(p.texCoordComponents, 2u);
  // VEC4 tangents become VEC3 with the same vertex count.
  EXPECT_EQ(p.tangentComponents, 3u);
  // The 24 vertices give a cube four vertices per face, and 36 indices make its twelve triangles.
  EXPECT_EQ(p.tangents.size(), p.positions.size());
  EXPECT_EQ(p.VertexCount(), 24u);
  EXPECT_EQ(p.indices.size(), 36u);
  EXPECT_EQ(p.mode, GLenum(GL_TRIANGLES));
  // Both dirty flags are set, so a freshly imported primitive is marked for upload.
  EXPECT_TRUE(p.attributesDirty);
  EXPECT_TRUE(p.indicesDirty);

  // Interleaved positions and normals (stride 24) read element by element.
  SceneData interleaved;
  // A stride of 24 bytes holds one three-float position and one three-float normal per vertex. The
  // reader must step by the stride rather than by the element size.
  ImportGltf("test_models/objects3d/interleaved.glb", interleaved, false, false);
  const Primitive& q = *interleaved.primitives.at(0);
  EXPECT_EQ(q.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
  EXPECT_EQ(q.normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(q.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(GltfImport, TransformsAndMaterialDefaultsOfAnExternalBufferFile) {
  // A .gltf whose buffer sits in a .bin beside it, read through the data-file service.
  SceneData scene;
  ImportGltf("test_models/objects3d/transforms/transforms.gltf", scene, false, false);
  const glm::mat4 I(1.0f);
  ExpectMatrixNear(Named(scene, "transforms-Root").matrices.at(0), glm::translate(I, {1, 2, 3}));
  ExpectMatrixNear(Named(scene, "transforms-Spin").matrices.at(0),
                   glm::rotate(I, glm::radians(90.0f), glm::vec3(0, 1, 0)));
  ExpectMatrixNear(Named(scene, "transforms-Scaled").matrices.at(0),
                   glm::scale(glm::translate(I, {0, 0, 1}), glm::vec3(2)));
  ExpectMatrixNear(Named(scene, "transforms-Matrix").matrices.at(0),
                   glm::scale(glm::translate(I, {5, 0, 0}), glm::vec3(1, 3, 1)));
  EXPECT_EQ(Named(scene, "transforms-Scaled").parent, int32_t(Named(scene, "transforms-Spin").index));
  // Values the file leaves out keep the engine's defaults, not glTF's.
  const Material& m = *scene.materials.at(0);
  EXPECT_EQ(m.name, "Plain");
  EXPECT_FLOAT_EQ(m.roughness_factor, 0.9f);
  EXPECT_FLOAT_EQ(m.metallic_factor, 0.1f);
  EXPECT_TRUE(m.double_sided);
  EXPECT_EQ(m.alpha_mode, AlphaModeOpaque);

  // Matrix and translation together (against the glTF rules): the parser keeps the
  // matrix alone.
  SceneData both;
  ImportGltf("test_models/broken/matrix_and_translation.glb", both, false, false);
  ExpectMatrixNear(Named(both, "matrix_and_translation-A").matrices.at(0),
                   glm::scale(glm::translate(I, {10, 0, 0}), glm::vec3(2)));
}

TEST_F(GltfImport, ExternalFilesGoIntoThePackAndLoadFromIt) {
  const std::string file = "test_models/objects3d/transforms/transforms.gltf";
  // In write mode the service records every file it reads, including the .bin buffer that the
  // .gltf refers to.
  SetDataFileMode(DataFileModeWrite);
  SceneData recorded;
  ImportGltf(file, recorded, false, false);
  std::vector<std::string> names;
  for (const auto& entry : DataFileEntries()) names.push_back(entry.name);
  EXPECT_NE(std::find(names.begin(), names.end(), file), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "test_models/objects3d/transforms/transforms.bin"),
            names.end());
  testsupport::TempDir elsewhere;
  const fs::path pack = elsewhere.path() / "models.zdr";
  // The pack is written outside the generated folder. The service is then reset and read back in
  // read mode, so only the pack can serve the model.
  WriteDataFile(pack.string());
  ResetDataFileService();
  SetDataFileMode(DataFileModeRead);
  ReadDataFile(pack.string());
  fs::current_path(elsewhere.path());  // nothing of the model on disk here
  SceneData packed;
  ImportGltf(file, packed, false, false);
  // The model read from the pack must give the same nodes and positions as the model read from
  // loose files.
  EXPECT_EQ(Names(packed), Names(recorded));
  EXPECT_EQ(packed.primitives.at(0)->positions, recorded.primitives.at(0)->positions);
}

TEST_F(GltfImport, MorphTargetsAndWeights) {
  SceneData scene;
  ImportGltf("test_models/objects3d/morph.glb", scene, false, false);
  const Primitive& p = *scene.primitives.at(0);
  // Target 0 carries positions only, and target 1 carries normals.
  ASSERT_EQ(p.morphTargets.size(), 2u);
  EXPECT_EQ(p.morphTargets[0].positions.size(), p.positions.size());
  EXPECT_TRUE(p.morphTargets[0].normals.empty());
  EXPECT_EQ(p.morphTargets[1].normals.size(), p.normals.size());
  EXPECT_EQ(Named(scene, "morph-Sheet").morph_weights, (std::vector<float>{0.25f, 0.5f}));

  // The buffer-texture layout: texel (target * 3 + attribute) * vertices + vertex.
  const uint32_t n = p.VertexCount();
  const std::vector<float> texels = PackMorphTargets(p.morphTargets, n);
  // There are 2 targets times 3 attribute slots times n vertices, with 3 floats per texel.
  ASSERT_EQ(texels.size(), size_t(2 * 3 * n * 3));
  auto texel = [&](uint32_t target, uint32_t attribute, uint32_t vertex) {
    // For example, target 1, attribute 0, vertex 2 is texel (1·3 + 0)·n + 2, so its floats start
    // at three times that index.
    const size_t at = (size_t(target * 3 + attribute) * n + vertex) * 3;
    return glm::vec3(texels[at], texels[at + 1], texels[at + 2]);
  };
  EXPECT_EQ(texel(0, 0, n - 1), glm::vec3(0, 1, 0));
  // An attribute that a target lacks is filled with zeros.
  EXPECT_EQ(texel(0, 1, 0), glm::vec3(0));  // target 0 has no normals
  EXPECT_EQ(texel(1, 0, 2), glm::vec3(0.5f, 0, 0));
}

TEST_F(GltfImport, AnimationChannels) {
  SceneData scene;
  const bool verbose = LogVerboseEnabled();
  // Verbose logging is switched on only for the import and then set back to its earlier state, so
  // other tests keep their setting.
  SetLogVerboseEnabled(true);
  testing::internal::CaptureStdout();
  ImportGltf("test_models/objects3d/animated.glb", scene, false, false);
  const std::string log = testing::internal::GetCapturedStdout();
  SetLogVerboseEnabled(verbose);
  for (const char* line : {"  [gltf] [anims] Adding 2 animations\n",
                           "  [gltf] [anims]  Anim 'Move', extras '{\"loop\": true}'\n",
                           "  [gltf] [anims]   1 channels:\n",
                           "  [gltf] [anims]    sampler '0', node '1', target_path 'translation'\n",
                           "  [gltf] [anims]  Anim 'Turn', extras ''\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
  }
  // Both animations are kept even though "Turn" lost a channel.
  ASSERT_EQ(scene.animations.size(), 2u);
  const AnimationChannel& move = *scene.animations[0]->at(0);
  EXPECT_EQ(move.node, int32_t(Named(scene, "animated-Second").index));
  EXPECT_EQ(move.path, AnimationPathTranslation);
  EXPECT_EQ(move.components, 3);
  EXPECT_EQ(move.times, (std::vector<float>{0, 1}));
  EXPECT_EQ(move.values, (std::vector<float>{0, 0, 0, 0, 2, 0}));
  // The channel without a target node never reaches the import (the parser drops it); it
  // must not turn up under another node.
  const AnimationChannelList& turn = *scene.animations[1];
  ASSERT_EQ(turn.size(), 1u);
  EXPECT_EQ(turn[0]->path, AnimationPathRotation);
  EXPECT_EQ(turn[0]->components, 4);
  EXPECT_EQ(turn[0]->node, int32_t(Named(scene, "animated-First").index));
}

TEST_F(GltfImport, ImagesOfOtherFormsAreConverted) {
  // 16-bit grey occlusion map beside RGBA maps: decoded and accepted (uploaded in GL tests).
  SceneData scene;
  ImportGltf("test_models/objects3d/textured.glb", scene, false, false);
  EXPECT_EQ(scene.materials.at(0)->name, "Textured");
}

TEST_F(GltfImport, DamagedFilesAreRefusedNamingFileAndFault) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"child_out_of_range.glb", "node 0: child index 5 out of range"},
      {"two_parents.glb", "node 1 has two parents, nodes 0 and 2"},
      {"own_ancestor.glb", "is its own ancestor"},
      {"index_past_vertices.glb", "index 7 is past the 3 vertices of its primitive"},
      {"texture_out_of_range.glb", "material 0: baseColorTexture texture index 3 out of range"},
      {"image_out_of_range.glb", "texture 0: image index 4 out of range"},
      {"sampler_out_of_range.glb", "texture 0: sampler index 9 out of range"},
      {"image_view_past_buffer.glb", "image 0: its buffer view lies outside its buffer"},
      {"material_out_of_range.glb", "material index 5 out of range"},
      {"mesh_out_of_range.glb", "node 1: mesh index 4 out of range"},
      {"accessor_out_of_range.glb", "POSITION accessor 40 out of range"},
      {"buffer_view_out_of_range.glb", "accessor 0: buffer view index 42 out of range"},
      {"base_color_factor_short.glb", "baseColorFactor has 3 numbers, expected 4"},
      {"matrix_short.glb", "node 0: matrix has 15 numbers, expected 16"},
      {"accessor_too_long.glb", "accessor 0: 1000 elements of 12 bytes with stride 12"},
      {"stride_too_small.glb", "stride 4 of buffer view 0 is smaller than its 12-byte elements"},
      {"texcoord1.glb", "Unexpected attribute: TEXCOORD_1"},
      {"line_strip.glb", "Unexpected primitive mode: 3"},
      {"no_indices.glb", "GLTF Primitive indices is less than 0, don't know what to do"},
      {"two_scenes.glb", "[gltf] Don't know how to deal with 2 scenes in a file!"},
      {"unknown_material_key.glb",
       "get_materials() failed: [gltf] [materials]    Unhandled additional material value: shininess"},
      {"unknown_alpha_mode.glb", "Unhandled alphaMode: GLASS"},
      {"integer_positions.glb", "GLTF refusing to cast integer type 5125 vector to floats"},
      {"sparse_accessor.glb", "Panic! Sparse accessor, no clue what that means"},
      {"animation_sampler_out_of_range.glb", "get_animations() failed: invalid vector subscript"},
      {"paths/absolute_path.gltf", "an absolute path"},
      {"paths/leaves_folder.gltf", "a path leaving the model's folder"},
      {"paths/escaped_leaves_folder.gltf", "a path leaving the model's folder"},
  };
  for (const Case& c : cases) {
    const std::string file = std::string("test_models/broken/") + c.file;
    SceneData scene;
    const std::string message = FatalMessage([&] { ImportGltf(file, scene, false, false); });
    // The fault text is matched as a substring, so a message may carry more context around it.
    EXPECT_NE(message.find(c.message), std::string::npos) << file << ":\n" << message;
    // Every refusal must also name the file path as given.
    EXPECT_NE(message.find(file), std::string::npos) << "the message names the file: " << message;
  }
}

TEST_F(GltfImport, ExternalFilesOutsideTheFolderAreNeverRead) {
  // The folder check of the parser's callbacks holds even when the URI check is passed by:
  // a .gltf written here with a buffer two folders up.
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "models/a");
  // escape.bin really exists, so the refusal cannot come from a missing file; it has to come from
  // the folder check.
  testsupport::WriteAll(dir.path() / "escape.bin", std::string(64, '\0'));
  const std::string text =
      R"({"asset":{"version":"2.0"},"buffers":[{"uri":"b/../../../escape.bin","byteLength":64}]})";
  testsupport::WriteAll(dir.path() / "models/a/m.gltf", text);
  fs::current_path(dir.path());
  SceneData scene;
  const std::string message = FatalMessage([&] { ImportGltf("models/a/m.gltf", scene, false, false); });
  EXPECT_NE(message.find("leaving the model's folder"), std::string::npos) << message;
}

// Encodes three bytes at a time into four digits of six bits each, padding with '='. A digit is
// emitted only while i + k does not exceed the size. For 4 bytes, the group at i = 3 keeps k = 0
// and 1 and pads k = 2 and 3, which gives "xx==".
std::string Base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 2]));
    for (size_t k = 0; k < 4; ++k) out += i + k <= bytes.size() ? digits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

TEST_F(GltfImport, EmbeddedPicturesPassTheTextureLoadersChecksBeforeDecoding) {
  // The texture loader's checks hold for pictures inside a model too.
  std::string bmp(54, '\0');
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[19] = 0x20, bmp[23] = 0x20, bmp[26] = 1, bmp[28] = 32;
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {std::string("\xFF\xD8\xFF\xC4\xF0\x00\x00\x8D\xDD", 9),
       "image 0: JPEG segment FFC4 at byte 2 is 61440 bytes long; only 5 are left"},
      {bmp, "image 0: BMP pixel data ends at byte 54; 8192 rows of 8192 pixels at 32 bits end at byte 268435510"},
      // Reads as a 62744 x 3568 TGA picture to a decoder that takes every format.
      {std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x18\xf5\xf0\x0d\x18\x00\x00", 19),
       "image 0: not a PNG, JPEG, BMP or Radiance HDR picture"},
  };
  testsupport::TempDir dir;
  fs::current_path(dir.path());
  // Every case uses a data URI declared as PNG. The expected messages name the JPEG and BMP
  // checks, so the loader goes by the bytes and not by the declared type.
  for (const Case& c : cases) {
    // m.gltf is rewritten for each case inside the temporary folder, so the cases do not affect
    // one another.
    testsupport::WriteAll("m.gltf", R"({"asset":{"version":"2.0"},"images":[{"uri":"data:image/png;base64,)" +
                                        Base64(c.bytes) + R"("}]})");
    SceneData scene;
    const std::string message = FatalMessage([&] { ImportGltf("m.gltf", scene, false, false); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST_F(GltfImport, FuzzEntryTakesAnyBytes) {
  const auto good = testsupport::ReadAll(kGenerated / "test_models/objects3d/textured.glb");
  EXPECT_EQ(FuzzGltf(good.data(), good.size()), 0);
  // A fixed seed makes the damaged inputs the same on every run.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes = good;
    // Each round overwrites 8 random bytes of a good file and then cuts off up to 63 bytes from
    // its end. The entry point must return 0 on every input, including a null pointer with length
    // 0.
    for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = uint8_t(random());
    bytes.resize(bytes.size() - random() % 64);
    EXPECT_EQ(FuzzGltf(bytes.data(), bytes.size()), 0);
  }
  EXPECT_EQ(FuzzGltf(nullptr, 0), 0);
}

}  // namespace
