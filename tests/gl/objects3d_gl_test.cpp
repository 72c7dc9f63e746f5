// Objects3D with a GL context: shared resources, loading with textures, buffer upload,
// lookup and editing, world matrices and bounding boxes, child objects and the model
// cache.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/model_cache.h"
#include "objects3d/objects3d.h"
#include "support/gl_context.h"
#include "support/link_tree.h"
#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/fbo/fbo.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"
#include "util/texture/texturecube.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FatalMessage;
using testsupport::LinkTree;

// Copying would give the shared resources back early and share GL buffers.
static_assert(!std::is_copy_constructible_v<Objects3D>);
// Assignment is refused as well as construction from another object, so neither route can leave
// two objects owning the same buffers.
static_assert(!std::is_copy_assignable_v<Objects3D>);

// Each test runs inside its own temporary folder that holds links to the repository data, the
// generated data and the generated test models. Data files are read loose from there. The earlier
// working folder comes back in TearDown. With fatal_ in place, the tests read fatal errors back as
// text through FatalMessage.
class Objects3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    // The service is reset before the mode is set, so the loose mode applies to a fresh service
    // and not to one left over from an earlier test.
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    const fs::path generated = fs::path(OXTRELLE_BINARY_DIR) / "generated";
    // This is checked before the working folder moves, and the message names the build target that
    // generates the models.
    ASSERT_TRUE(fs::is_directory(generated / "test_models")) << "build oxtrelle-models first";
    previous_ = fs::current_path();
    // From here on, every relative path such as "test_models/objects3d/cube.glb" resolves inside
    // the temporary folder.
    fs::current_path(dir_.path());
    LinkTree(fs::path(OXTRELLE_SOURCE_DIR) / "data", "data");
    // The generated files are linked second, over the repository's data, so both sets appear under
    // one "data" folder.
    LinkTree(generated / "data", "data");
    LinkTree(generated / "test_models", "test_models");
    testsupport::GLTestContext::Get().Reset();
    // glGetError returns one pending flag per call, so it is drained in a loop. Without this,
    // errors left by an earlier test would fail TearDown's check here.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    // Any GL error raised during the test and not read by it fails the test here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The folder is restored before dir_ is destroyed, which happens after TearDown when the
    // fixture's members go.
    fs::current_path(previous_);
    ResetDataFileService();
  }

  // A cube primitive with a material, on a new node under `parent`.
  static std::shared_ptr<SceneNode> CubeNode(Objects3D& object,
                                             const std::shared_ptr<SceneNode>& parent = nullptr) {
    // The cube has edge 1 and is centred on the origin. Later tests rely on its ±0.5 bounds and
    // its 36 vertices.
    auto cube = CreateCube({0, 0}, {1, 1});
    // The material is a new copy of DefaultRed. SetMaterial enters it in the object's material
    // list and sets the primitive's material index.
    object.SetMaterial(cube, std::make_shared<Material>(DefaultRed));
    auto& mesh = object.AddMesh(cube);
    return object.AddMeshNode(mesh, parent);
  }

  // The temporary folder that each test works in.
  testsupport::TempDir dir_;
  // The working folder from before SetUp, put back in TearDown.
  fs::path previous_;
  testsupport::ThrowOnFatal fatal_;
};

TEST_F(Objects3DTest, SharedResourcesAreMadeOnceAndReleasedAfterTheLast) {
  ASSERT_EQ(Objects3D::LiveInstances(), 0);
  EXPECT_EQ(Objects3D::GlowProgram(), nullptr);
  // A weak pointer watches the shared lookup texture without keeping it alive, so its release can
  // be seen later.
  std::weak_ptr<Texture> lut;
  {
    auto a = std::make_unique<Objects3D>();
    ShaderProgram* glow = Objects3D::GlowProgram();
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(Objects3D::DofProgram(), nullptr);
    ASSERT_NE(Objects3D::BoundingBoxProgram(), nullptr);
    lut = a->Context().Environment().brdf_lut;
    auto b = std::make_unique<Objects3D>();
    EXPECT_EQ(Objects3D::LiveInstances(), 2);
    EXPECT_EQ(Objects3D::GlowProgram(), glow);
    EXPECT_EQ(b->Context().Environment().brdf_lut, a->Context().Environment().brdf_lut);
    EXPECT_EQ(b->Context().Environment().env_specular, a->Context().Environment().env_specular);
    EXPECT_EQ(b->Context().Environment().skybox_cube, a->Context().Environment().skybox_cube);
    // b alone now keeps the shared resources, so the glow program and the texture must survive a's
    // release.
    a.reset();
    EXPECT_EQ(Objects3D::GlowProgram(), glow);
    EXPECT_FALSE(lut.expired());
  }
  // Leaving the scope destroys b, the last instance. Its programs drop to null and the texture is
  // freed.
  EXPECT_EQ(Objects3D::LiveInstances(), 0);
  EXPECT_EQ(Objects3D::GlowProgram(), nullptr);
  EXPECT_TRUE(lut.expired());
  // A new instance after the count reached zero builds the shared resources again.
  Objects3D again;
  EXPECT_NE(Objects3D::GlowProgram(), nullptr);
  // The unit square's projection for the full-screen composites.
  EXPECT_EQ(again.ScreenQuadProjection() * glm::vec4(1, 1, 0, 1), glm::vec4(1, 1, 0, 1));
  // Together with the previous check, this gives x' = 2x − 1 and y' = 2y − 1: (0,0) goes to
  // (−1,−1) and (1,1) goes to (1,1).
  EXPECT_EQ(again.ScreenQuadProjection() * glm::vec4(0, 0, 0, 1), glm::vec4(-1, -1, 0, 1));
}

TEST_F(Objects3DTest, LoadNamesLookupsAndRefusedExtensions) {
  Objects3D object("test_models/objects3d/cube.glb");
  object.Load("test_models/objects3d/cube.glb", false);
  // An empty name returns the root node.
  EXPECT_EQ(object.GetNode("")->name, "Master node");
  EXPECT_EQ(object.GetNode("cube-Cube-2")->meshes, std::vector<uint32_t>{1});
  // Loaded materials are named after the file path followed by "_material" and their index.
  EXPECT_EQ(object.GetMaterialIndex("test_models/objects3d/cube.glb_material0"), 0u);
  EXPECT_EQ(object.GetMaterialByIndex(1), object.scene.materials[1]);
  // Unknown names end in a fatal error that carries the name. Out-of-range indices hit a plain
  // assertion.
  EXPECT_EQ(FatalMessage([&] { object.GetNode("nothing"); }), "Couldn't find node nothing");
  EXPECT_EQ(FatalMessage([&] { object.GetMaterial("nothing"); }), "Couldn't find material nothing");
  EXPECT_EQ(FatalMessage([&] { object.GetNodeByIndex(99); }), "Assert failed");
  EXPECT_EQ(FatalMessage([&] { object.GetMesh(2); }), "Assert failed");
  // The extension test is case-sensitive, so ".GLB" is refused. A file with no extension is
  // refused too.
  for (const char* file : {"test_models/objects3d/cube.GLB", "test_models/objects3d/cube"}) {
    try {
      object.Load(file, false);
      ADD_FAILURE() << file << " was loaded";
    } catch (const std::runtime_error& e) {
      // For "cube" the extension is empty, so the expected message reads "format  not supported"
      // with two spaces.
      const std::string extension = fs::path(file).extension().string();
      EXPECT_EQ(std::string(e.what()), "Fail during Objects3D::Load: 3D scene of format " +
                                           extension + " not supported, only .gltf/.glb supported right now");
    }
  }
  // With no cameras, GetCamera ends in std::out_of_range and not in a fatal error.
  try {
    object.GetCamera();
    ADD_FAILURE() << "a camera out of nothing";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector subscript");
  }
  object.AddCamera();
  EXPECT_EQ(object.GetCamera(), object.scene.cameras[0]);
}

TEST_F(Objects3DTest, TexturesOfEveryFormUploadAndAnEmissiveMapTurnsGlowOn) {
  Objects3D object("test_models/objects3d/textured.glb");
  // The file's material has an emissive map, and loading it switches glow on with no call from the
  // test.
  EXPECT_TRUE(object.settings.glow);
  ASSERT_TRUE(object.GlowPicture());  // made by the prewarm, before any reshape: 512 squared
  EXPECT_EQ(object.GlowPicture()->width, 512);
  EXPECT_EQ(object.GlowPicture()->height, 512);
  const Material& m = *object.GetMaterial("Textured");
  ASSERT_TRUE(m.base_color_texture && m.normal_texture && m.emissive_texture &&
              m.occlusion_texture && m.metallic_roughness_texture);
  // Named after the image, or after the file and the slot for an unnamed image.
  EXPECT_NE(m.base_color_texture->name.find("checker"), std::string::npos);
  EXPECT_NE(m.normal_texture->name.find("test_models/objects3d/textured.glbnormalTexture"),
            std::string::npos);
  EXPECT_NE(m.base_color_texture->id, 0u);
  // The 16-bit grey image arrives as 8-bit RGB, its ramp intact.
  const Texture& grey = *m.occlusion_texture;
  ASSERT_EQ(grey.width, 4u);
  ASSERT_NE(grey.id, 0u);
  std::vector<uint8_t> pixels(4 * 4 * 4);
  glBindTexture(GL_TEXTURE_2D, grey.id);
  // A pack alignment of 1 packs rows tightly, so texel (row, column) starts at byte (row·4 +
  // column)·4 in the 4×4 RGBA read-back.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(pixels[0], 0);                       // first texel: 0
  EXPECT_EQ(pixels[(3 * 4 + 3) * 4], 255);       // last texel: full
  EXPECT_EQ(pixels[1], pixels[0]);               // grey: equal channels
  // Texels (1,2) and (2,1) start at bytes 24 and 36, and the test image's ramp gives them equal
  // values.
  EXPECT_EQ(pixels[(1 * 4 + 2) * 4], pixels[(2 * 4 + 1) * 4]);
}

TEST_F(Objects3DTest, PrewarmUploadsBuffersWithoutDrawingAnything) {
  Objects3D object;
  auto node = CubeNode(object);
  auto& primitive = object.scene.meshes[0]->primitives[0];
  EXPECT_TRUE(primitive->attributesDirty);
  EXPECT_EQ(primitive->indices.size(), 36u);  // AddMesh draws the vertices in order
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t before[4], after[4];
  // A known colour is written first. Any pixel the prewarm touched would then show as a change at
  // (0,0).
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, before);
  // Made in whatever state the loading leaves: here a program that passes every fragment,
  // over the whole target, which the cube's vertices cover a quarter of.
  ShaderProgram program(DefaultColor2DConstructor("PrewarmProbe"));
  program.Use();
  const glm::mat4 identity(1.0f);
  program.SetUniformMat4("ProjectionMatrix", &identity[0][0]);
  program.SetUniformVec4("Color", 1.0f, 1.0f, 1.0f, 1.0f);
  GLuint queries[2] = {0, 0};
  glGenQueries(2, queries);
  // Nested queries count the primitives and the passing samples of whatever Prewarm draws while
  // they run.
  glBeginQuery(GL_SAMPLES_PASSED, queries[0]);
  glBeginQuery(GL_PRIMITIVES_GENERATED, queries[1]);
  object.Prewarm();
  glEndQuery(GL_PRIMITIVES_GENERATED);
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint samples = 0, triangles = 0;
  // GL_QUERY_RESULT waits until the result is available, so these counts are final.
  glGetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &samples);
  glGetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &triangles);
  glDeleteQueries(2, queries);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, after);
  EXPECT_FALSE(primitive->attributesDirty);
  EXPECT_FALSE(primitive->indicesDirty);
  EXPECT_EQ(primitive->attributes.GetVertexCount(), 36u);
  // The corner pixel is unchanged, so nothing reached the target.
  EXPECT_EQ(std::vector<uint8_t>(before, before + 4), std::vector<uint8_t>(after, after + 4));
  // The draw that builds the vertex array is a sketch of the mesh (its twelve triangles
  // took the rasteriser over the whole viewport at every load) and reaches no pixel.
  EXPECT_GE(triangles, 1u);
  EXPECT_LE(triangles, 2u);
  EXPECT_EQ(samples, 0u);
  GLboolean mask[4];
  // After the prewarm, colour writes are enabled again (red and alpha are checked) and the scissor
  // test is off.
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[3]);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  // A scissor box the caller had stays as it was.
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 2, 3, 4);
  // The primitive is marked dirty again, so this second Prewarm actually uploads and draws, and
  // the scissor state is tested under a real draw.
  primitive->attributesDirty = true;
  object.Prewarm();
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{1, 2, 3, 4}));
  glDisable(GL_SCISSOR_TEST);
  glUseProgram(0);

  // A disabled node's primitives wait.
  auto other = CubeNode(object);
  // Prewarm skips a disabled node, so its fresh cube keeps its dirty flag.
  other->enabled = false;
  object.Prewarm();
  EXPECT_TRUE(object.scene.meshes[1]->primitives[0]->attributesDirty);

  // A child list that leads back up is refused, not followed for ever.
  other->children.push_back(0);
  other->enabled = true;
  EXPECT_EQ(FatalMessage([&] { object.Prewarm(); }).find("Scene graph loops back on itself"), 0u);
  // The tree is put right again, so later code walks a graph with no cycle.
  other->children.clear();

  // Morph targets go into a buffer texture, not vertex attributes.
  Objects3D morph("test_models/objects3d/morph.glb");
  const Primitive& sheet = *morph.scene.primitives[0];
  EXPECT_NE(sheet.morphBuffer.texture, 0u);
  // The texel count grows with the vertex count, at 6 texels per vertex for this model.
  EXPECT_EQ(sheet.morphBuffer.texel_count, 2u * 3u * sheet.VertexCount());
}

TEST_F(Objects3DTest, EditingCalls) {
  Objects3D object;
  // The root holds index 0, so new nodes are named child-1, child-2 and so on. With no parent
  // given they hang under the root.
  EXPECT_EQ(object.AddNode()->name, "child-1");
  auto& second = object.AddNode();
  EXPECT_EQ(second->name, "child-2");
  EXPECT_EQ(object.scene.nodes[0]->children, (std::vector<uint32_t>{1, 2}));
  auto third = object.AddNode(second);
  // parent holds the index of the node passed in, here the second node added, index 2.
  EXPECT_EQ(third->parent, 2);

  auto material = std::make_shared<Material>(DefaultGreen);
  auto p1 = std::make_shared<Primitive>();
  auto p2 = std::make_shared<Primitive>();
  object.SetMaterial(p1, material);
  object.SetMaterial(p2, material);
  // Setting the same material object twice adds it once, and both primitives get index 0.
  EXPECT_EQ(object.scene.materials.size(), 1u);
  EXPECT_EQ(p2->materialIndex, 0);

  p1->positionComponents = 3;
  p1->positions.assign(12, 0.0f);
  object.AddMesh(p1);
  object.AddMesh(p1);
  // The 12 floats at 3 components make 4 vertices. Each AddMesh appends the indices 0..3 again, so
  // two calls give 8 indices.
  EXPECT_EQ(p1->indices, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1, 2, 3}));

  // A mesh of another object is noted in the information log, and the node gets a new,
  // empty mesh.
  Objects3D elsewhere;
  auto& foreign = elsewhere.AddMesh(CreateCube({0, 0}, {1, 1}));
  const size_t new_index = object.scene.meshes.size();
  // The verbose flag is turned on only while the log is captured, then restored to its earlier
  // value.
  const bool verbose = LogVerboseEnabled();
  SetLogVerboseEnabled(true);
  testing::internal::CaptureStdout();
  auto& node = object.AddMeshNode(foreign);
  const std::string log = testing::internal::GetCapturedStdout();
  SetLogVerboseEnabled(verbose);
  EXPECT_NE(log.find("Object not found, adding new at id " + std::to_string(new_index)), std::string::npos)
      << log;
  // The node's new mesh takes the index equal to the mesh count before the call.
  EXPECT_EQ(node->meshes.at(0), new_index);
  ASSERT_EQ(node->meshes.size(), 1u);
  EXPECT_TRUE(object.GetMesh(node->meshes[0])->primitives.empty());

  object.Scale(2, 2, 2);
  object.Scale(2, 2, 2);
  // Scale multiplies into the root's first matrix, so two scalings by 2 give a uniform scale of 4.
  EXPECT_EQ(object.scene.nodes[0]->matrices[0], glm::scale(glm::mat4(1.0f), glm::vec3(4)));
}

TEST_F(Objects3DTest, NodeMaterialDescendsThroughSingleChildren) {
  Objects3D object;
  auto group = object.AddNode();
  auto cube = CubeNode(object, group);
  // The group has no mesh of its own and a single child, so the search goes down to the cube's
  // material.
  EXPECT_EQ(object.GetNodeMaterial(*group)->name, "DefaultRed");
  CubeNode(object, group);
  EXPECT_NE(FatalMessage([&] { object.GetNodeMaterial(*group); })
                .find("No objects, multiple children, ambiguous which material is desired"),
            std::string::npos);
  // A second mesh index on the same node makes the node's own material ambiguous.
  cube->meshes.push_back(cube->meshes[0]);
  EXPECT_EQ(FatalMessage([&] { object.GetNodeMaterial(*cube); }),
            "Multiple objects, ambiguous which material is desired");
  EXPECT_EQ(FatalMessage([&] { object.GetNodeMaterial(*object.AddNode()); }),
            "No objects, no children, cannot find applicable material");
}

TEST_F(Objects3DTest, WorldMatricesAndBoundingBoxesFollowTheDrawingRule) {
  Objects3D object;
  auto parent = object.AddNode();
  parent->matrices = {glm::translate(glm::mat4(1.0f), {10, 0, 0}),
                      glm::translate(glm::mat4(1.0f), {20, 0, 0})};
  auto node = CubeNode(object, parent);
  node->matrices = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), {0, 5, 0}),
                    glm::translate(glm::mat4(1.0f), {0, 10, 0})};
  std::vector<glm::mat4> world;
  object.GetWorldMatrices(node->index, world);
  // World matrix k is parent[k / 3] · local[k % 3]. So world[1] is parent 0 with local 1, and
  // world[3] is parent 1 with local 0.
  ASSERT_EQ(world.size(), 6u);  // every parent with every local, parent-major
  EXPECT_EQ(world[1], parent->matrices[0] * node->matrices[1]);
  EXPECT_EQ(world[3], parent->matrices[1] * node->matrices[0]);

  glm::vec3 min, max;
  EXPECT_TRUE(object.GetBoundingBox("", min, max));
  // For the ±0.5 cube, x runs from 10 − 0.5 to 20 + 0.5, y runs from 0 − 0.5 to 10 + 0.5, and z
  // stays at ±0.5.
  EXPECT_EQ(min, glm::vec3(9.5f, -0.5f, -0.5f));
  EXPECT_EQ(max, glm::vec3(20.5f, 10.5f, 0.5f));
  EXPECT_TRUE(object.GetBoundingBox(node->name, min, max));
  EXPECT_EQ(max.y, 10.5f);

  // Instances on the master node do not multiply: the root draws its first matrix only.
  object.scene.nodes[0]->matrices.push_back(glm::translate(glm::mat4(1.0f), {0, 100, 0}));
  object.GetBoundingBox("", min, max);
  EXPECT_EQ(max.y, 10.5f);

  EXPECT_EQ(FatalMessage([&] { object.GetBoundingBox("nothing", min, max); }), "Couldn't find node nothing");
  auto& primitive = object.GetMesh(node->meshes[0])->primitives[0];
  // Index 36 equals the vertex count, so it points one past the last vertex.
  primitive->indices.push_back(36);
  EXPECT_EQ(FatalMessage([&] { object.GetBoundingBox("", min, max); }),
            "Index 36 past the 36 vertices of primitive Cube (bbox_internal)");
  primitive->indices.pop_back();
  // Bounding boxes accept only three position components.
  primitive->positionComponents = 2;
  EXPECT_EQ(FatalMessage([&] { object.GetBoundingBox("", min, max); }),
            "Vertices stride is not 3!? (bbox_internal)");
}

TEST_F(Objects3DTest, AnObjectWithoutGeometryLeavesItsLightsAlone) {
  Objects3D object;
  auto& light = object.AddLight();
  light->SetNearFar(0.5f, 50.0f);
  object.AddNode();
  // PostLoad with no geometry leaves the light's near and far values as they were, and the box
  // keeps its empty start values.
  object.PostLoad();
  EXPECT_EQ(light->shadowNear, 0.5f);
  EXPECT_EQ(light->shadowFar, 50.0f);
  glm::vec3 min, max;
  object.GetBoundingBox("", min, max);
  EXPECT_EQ(min, glm::vec3(999999.0f));

  CubeNode(object);  // now a cube of edge 1: diagonal sqrt(3)
  object.PostLoad();
  // Near is the diagonal times 0.001 and far is the diagonal times 2. With sqrt(3) ≈ 1.732 that
  // gives about 0.00173 and 3.464.
  EXPECT_NEAR(light->shadowNear, std::sqrt(3.0f) * 0.001f, 1e-6f);
  EXPECT_NEAR(light->shadowFar, std::sqrt(3.0f) * 2.0f, 1e-5f);
}

TEST_F(Objects3DTest, ChildObjectsLookupAndLoops) {
  auto child = std::make_shared<Objects3D>();
  auto& named = child->AddNode();
  named->name = "a";
  Objects3D parent;
  auto& own = parent.AddNode();
  own->name = "a";
  auto& holder = parent.AddChild(child);
  // AddChild returns a new holder node, whose child_objects entry 0 is the position of the child
  // in the parent's list.
  EXPECT_EQ(holder->child_objects, std::vector<int32_t>{0});
  // Both objects have a node called "a". The parent's own node wins, and the lookup goes to the
  // child only for names the parent lacks.
  EXPECT_EQ(parent.GetNode("a"), own);
  child->AddNode()->name = "only-in-child";
  EXPECT_EQ(parent.GetNode("only-in-child"), child->scene.nodes.back());

  // The child is measured in its own coordinates under the parent's walk.
  CubeNode(*child);
  glm::vec3 min, max;
  parent.GetBoundingBox("", min, max);
  EXPECT_EQ(max, glm::vec3(0.5f));

  auto outer = std::make_shared<Objects3D>();
  outer->AddChild(child);
  // child is already inside outer, so adding outer to child would close a cycle. Adding an object
  // to itself is refused the same way.
  EXPECT_EQ(FatalMessage([&] { child->AddChild(outer); }), "AddChild: the object would be drawn inside itself");
  EXPECT_EQ(FatalMessage([&] { child->AddChild(child); }), "AddChild: the object would be drawn inside itself");
}

TEST_F(Objects3DTest, ReshapeFollowsMarkersNotChildren) {
  Objects3D object;
  object.settings.glow = true;
  // The prewarm makes the glow picture at its 512 default, so the check below shows that Reshape
  // resizes it.
  object.Prewarm();
  object.settings.marker_object = std::make_shared<Objects3D>();
  object.settings.marker_object->settings.marker_object = std::make_shared<Objects3D>();
  auto child = std::make_shared<Objects3D>();
  object.AddChild(child);
  object.Reshape(320, 200, 1.6f);
  EXPECT_EQ(object.GlowPicture()->width, 320);  // the glow pre-pass has the picture's size
  EXPECT_EQ(object.settings.marker_object->settings.marker_object->Width(), 320);
  EXPECT_EQ(object.settings.marker_object->Aspect(), 1.6f);
  // A width of -1 shows that the child object was never reshaped. Only the marker chain, two
  // levels deep here, follows.
  EXPECT_EQ(child->Width(), -1);
}

TEST_F(Objects3DTest, SkyBoxOnTheSharedCubeMapAndAgain) {
  Objects3D object;
  object.SetSkyBox({0, 1, 0}, 10.0f);
  EXPECT_TRUE(object.settings.skybox_on);
  ASSERT_TRUE(object.Sky().initialised);
  ASSERT_TRUE(object.Sky().cube_map);
  // The shared map itself, not a second load of the same files.
  EXPECT_EQ(object.Sky().cube_map, object.Context().Environment().skybox_cube);
  Objects3D other;
  other.SetSkyBox({0, 0, 0}, 5.0f);
  // A second object gets the same cube map and program and does not load them again.
  EXPECT_EQ(other.Sky().cube_map, object.Sky().cube_map);
  EXPECT_EQ(other.Sky().program, object.Sky().program);
  object.settings.skybox_colour = {0.5f, 0.5f, 0.5f};
  object.SetSkyBox({0, 2, 0}, 20.0f);  // a second call starts afresh
  EXPECT_TRUE(object.Sky().initialised);
  EXPECT_EQ(object.Sky().position, glm::vec3(0, 2, 0));
  // The colour set before the second call is back to white.
  EXPECT_EQ(object.settings.skybox_colour, glm::vec3(1.0f));
}

TEST_F(Objects3DTest, ModelCacheLoadsEachFileOnce) {
  fs::create_directories("models");
  fs::copy_file("test_models/objects3d/cube.glb", "models/Earth.glb");
  ModelCache cache;
  Objects3D first_scene, second_scene;
  auto& node = cache.AddCachedModel(first_scene, "models/Earth.glb");
  // The node is named after the file's stem.
  EXPECT_EQ(node->name, "Earth");
  // No second read: the file is gone and the cache still answers.
  fs::remove("models/Earth.glb");
  auto& again = cache.AddCachedModel(second_scene, "models/Earth.glb");
  EXPECT_EQ(again->name, "Earth");
  EXPECT_EQ(&cache.GetModel("models/Earth.glb"), &cache.FindModel("models/Earth.glb"));
  // Both scenes hold the same cached object as their first child.
  EXPECT_EQ(first_scene.child_objects[0], second_scene.child_objects[0]);
  EXPECT_EQ(cache.size(), 1u);
  // Nodes of the cached model carry the stem as a prefix, so "Cube" is found as "Earth-Cube".
  EXPECT_EQ(second_scene.GetNode("Earth-Cube"), cache.FindModel("models/Earth.glb")->GetNode("Earth-Cube"));
  try {
    // Entries are keyed on the path string exactly as given, so "./models/Earth.glb" is a
    // different key and the lookup throws std::out_of_range.
    cache.FindModel("./models/Earth.glb");
    ADD_FAILURE() << "another spelling found the entry";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
  }
}

}  // namespace
