// Scene records, meshes, the instancing rule and the stock shapes, without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/model_cache.h"
#include "objects3d/primitive.h"
#include "objects3d/scene_data.h"
#include "support/test_support.h"

namespace {

using testsupport::FatalMessage;

// Material's int constructor falls back to an "Uninitialized" record with an all-ones base colour
// when given 7; the named presets set both the name and the colour.
TEST(SceneRecords, MaterialPresets) {
  const Material unknown(7);
  EXPECT_EQ(unknown.name, "Uninitialized");
  EXPECT_EQ(unknown.base_color_factor, glm::vec4(1));
  const Material black(DefaultBlack);
  EXPECT_EQ(black.name, "DefaultBlack");
  EXPECT_EQ(black.base_color_factor, glm::vec4(0, 0, 0, 1));
  const Material red(DefaultRed);
  EXPECT_EQ(red.base_color_factor, glm::vec4(0.67f, 0.12f, 0.12f, 1));
  // Engine defaults, not glTF's.
  EXPECT_FLOAT_EQ(red.roughness_factor, 0.9f);
  EXPECT_FLOAT_EQ(red.metallic_factor, 0.1f);
  EXPECT_FLOAT_EQ(red.alpha_cutoff, 0.95f);
  EXPECT_TRUE(red.double_sided);
}

// A fresh node has parent -1. SetMatrix overwrites matrices[0] when the list is not empty and
// leaves later entries alone, so the second matrix stays 2.0; on an empty list it appends.
TEST(SceneRecords, SetMatrixReplacesTheFirstOrAppends) {
  SceneNode node("n", 3);
  EXPECT_EQ(node.parent, -1);
  const glm::mat4 m = glm::translate(glm::mat4(1.0f), {1, 2, 3});
  node.SetMatrix(m);
  ASSERT_EQ(node.matrices.size(), 1u);
  EXPECT_EQ(node.matrices[0], m);
  node.matrices.push_back(glm::mat4(2.0f));
  node.SetMatrix(glm::mat4(1.0f));
  EXPECT_EQ(node.matrices[1], glm::mat4(2.0f));
  node.matrices.clear();
  node.SetMatrix(m);
  EXPECT_EQ(node.matrices, std::vector<glm::mat4>{m});
}

// GetDefaultMaterial appends "DefaultWhite" once, at the index equal to the prior count (2 here),
// and returns that same index on later calls, so three calls still leave three materials.
TEST(SceneRecords, DefaultMaterialAndMasterNode) {
  SceneData scene;
  scene.materials.push_back(std::make_shared<Material>());
  scene.materials.push_back(std::make_shared<Material>());
  for (int i = 0; i < 3; ++i) {
    auto [index, material] = scene.GetDefaultMaterial();
    EXPECT_EQ(index, 2);
    EXPECT_EQ(material->name, "DefaultWhite");
  }
  EXPECT_EQ(scene.materials.size(), 3u);

  // add_master_node requires an empty node list; the second call throws runtime_error instead of
  // adding another root.
  scene.add_master_node();
  EXPECT_EQ(scene.nodes[0]->name, "Master node");
  EXPECT_EQ(scene.nodes[0]->parent, -1);
  try {
    scene.add_master_node();
    FAIL() << "a second master node was added";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Tried to add master node to non-empty nodes list");
  }
  // AddNode numbers each node by its position in the list: with the master node at 0, the new node
  // gets index 1, and no parent-child link is made.
  auto& node = scene.AddNode("x", 0);
  EXPECT_EQ(node->index, 1u);
  EXPECT_TRUE(scene.nodes[0]->children.empty());  // the caller links children
}

// The world matrices come out parent-major: with three locals, entry i*3+j is P_i*L_j, so world[3]
// is P1*L[0]. No parents gives L[0] alone, and no locals gives an empty result.
TEST(SceneRecords, OneInstancingRuleParentMajor) {
  const glm::mat4 P0 = glm::translate(glm::mat4(1.0f), {10, 0, 0});
  const glm::mat4 P1 = glm::translate(glm::mat4(1.0f), {20, 0, 0});
  std::vector<glm::mat4> L;
  for (int i = 0; i < 3; ++i) L.push_back(glm::translate(glm::mat4(1.0f), {0, float(i), 0}));
  const auto world = ComposeWorldMatrices({P0, P1}, L);
  ASSERT_EQ(world.size(), 6u);
  EXPECT_EQ(world[0], P0 * L[0]);
  EXPECT_EQ(world[2], P0 * L[2]);
  EXPECT_EQ(world[3], P1 * L[0]);
  EXPECT_EQ(world[5], P1 * L[2]);
  // The root has no parent matrices: its first local matrix alone.
  EXPECT_EQ(ComposeWorldMatrices({}, L), std::vector<glm::mat4>{L[0]});
  // One parent and three locals give three products; two parents and one local give two.
  EXPECT_EQ(ComposeWorldMatrices({P0}, L).size(), 3u);
  EXPECT_EQ(ComposeWorldMatrices({P0, P1}, {L[1]}), (std::vector<glm::mat4>{P0 * L[1], P1 * L[1]}));
  EXPECT_TRUE(ComposeWorldMatrices({P0}, {}).empty());
}

// The ThrowOnFatal guard lets FatalMessage return a fatal error's text. AddPrimitive checks the
// index before the pointer: a new primitive under index 2 gets the index message, while primitive
// a under a new index gets the pointer message, and neither call changes primitiveIndexes.
TEST(Meshes, DuplicatesAreRefusedIndexFirst) {
  testsupport::ThrowOnFatal fatal;
  Mesh mesh;
  mesh.name = "m";
  auto a = std::make_shared<Primitive>();
  mesh.AddPrimitive(2, a);
  EXPECT_EQ(FatalMessage([&] { mesh.AddPrimitive(2, std::make_shared<Primitive>()); }),
            "Tried to add already existing primitive index 2 to Mesh m");
  EXPECT_EQ(FatalMessage([&] { mesh.AddPrimitive(3, a); }),
            "Tried to add already existing primitive to Mesh m");
  EXPECT_EQ(mesh.primitiveIndexes, std::vector<uint32_t>{2});
}

// Primitive ids are consecutive across creations, so the second plane's id is the first's plus
// one.
TEST(StockShapes, PlaneCubeBoxIcosahedron) {
  const int64_t first = CreatePlane(1, 1, 1)->id;
  // CreatePlane(2, 4, 3) yields 6 unindexed vertices (two triangles) with 3-component tangents and
  // no material. Positions reach half of each size, x to 1 and z to 2, and texture coordinates
  // reach 3.
  auto plane = CreatePlane(2, 4, 3);
  EXPECT_EQ(plane->id, first + 1);
  EXPECT_EQ(plane->name, "Plane");
  EXPECT_EQ(plane->VertexCount(), 6u);
  EXPECT_EQ(plane->tangentComponents, 3u);
  EXPECT_TRUE(plane->indices.empty());
  EXPECT_EQ(plane->material, nullptr);
  float xmax = 0, zmax = 0, umax = 0;
  for (size_t i = 0; i < plane->positions.size(); i += 3) {
    xmax = std::max(xmax, std::abs(plane->positions[i]));
    zmax = std::max(zmax, std::abs(plane->positions[i + 2]));
  }
  for (float t : plane->texCoords) umax = std::max(umax, t);
  EXPECT_EQ(xmax, 1.0f);
  EXPECT_EQ(zmax, 2.0f);
  EXPECT_EQ(umax, 3.0f);

  // The cube has 36 unindexed vertices and no tangents, and every texture coordinate is one of the
  // two corners of the given rectangle.
  auto cube = CreateCube({0.25f, 0.5f}, {0.5f, 0.75f});
  EXPECT_EQ(cube->VertexCount(), 36u);
  EXPECT_EQ(cube->tangentComponents, 0u);
  for (size_t i = 0; i < cube->texCoords.size(); i += 2) {
    EXPECT_TRUE(cube->texCoords[i] == 0.25f || cube->texCoords[i] == 0.5f);
    EXPECT_TRUE(cube->texCoords[i + 1] == 0.5f || cube->texCoords[i + 1] == 0.75f);
  }
  // First face faces +z, counter-clockwise from outside.
  const glm::vec3 a(cube->positions[0], cube->positions[1], cube->positions[2]);
  // The first triangle's cross product points along +z, and vertex 0 sits at (-0.5, -0.5, 0.5), a
  // unit cube centred on the origin.
  const glm::vec3 b(cube->positions[3], cube->positions[4], cube->positions[5]);
  const glm::vec3 c(cube->positions[6], cube->positions[7], cube->positions[8]);
  EXPECT_GT(glm::cross(b - a, c - a).z, 0.0f);
  EXPECT_EQ(a, glm::vec3(-0.5f, -0.5f, 0.5f));

  // With centre y = 1 and size 2 on y, the box's positions span y from 0 to 2.
  auto box = CreateBox({0, 1, 0}, {2, 2, 2}, {1, 1, 1});
  float ymin = 1e9f, ymax = -1e9f;
  for (size_t i = 1; i < box->positions.size(); i += 3) {
    ymin = std::min(ymin, box->positions[i]);
    ymax = std::max(ymax, box->positions[i]);
  }
  EXPECT_EQ(ymin, 0.0f);
  EXPECT_EQ(ymax, 2.0f);
  // The bottom face (vertices 19-24) runs its texture half a turn against the cube's.
  auto unit = CreateCube({0, 0}, {1, 1});
  // Zero-based vertices 18 to 23 cover the bottom face. Both u and v equal 1 minus the unit
  // cube's, which is a half turn in texture space.
  for (int v = 18; v < 24; ++v) {
    EXPECT_EQ(box->texCoords[size_t(v) * 2], 1.0f - unit->texCoords[size_t(v) * 2]);
    EXPECT_EQ(box->texCoords[size_t(v) * 2 + 1], 1.0f - unit->texCoords[size_t(v) * 2 + 1]);
  }

  // Level 0 gives 20 triangles, or 60 vertices. Each level quadruples that: 60 * 16 = 960 at level
  // 2, and every vertex sits at the requested radius 2.
  EXPECT_EQ(CreateIcosahedron(1, 0)->VertexCount(), 60u);
  auto sphere = CreateIcosahedron(2, 2);
  EXPECT_EQ(sphere->VertexCount(), 960u);
  for (size_t i = 0; i < sphere->positions.size(); i += 3) {
    EXPECT_NEAR(glm::length(glm::vec3(sphere->positions[i], sphere->positions[i + 1], sphere->positions[i + 2])), 2.0f, 1e-4f);
  }
}

// TransformVertices changes positions only: vertex 0's y of -0.5 becomes 4.5 after a +5
// translation. Normals stay as they were and attributesDirty is not set.
TEST(StockShapes, TransformVerticesMovesPositionsOnly) {
  testsupport::ThrowOnFatal fatal;
  auto cube = CreateCube({0, 0}, {1, 1});
  cube->attributesDirty = false;
  const auto normals = cube->normals;
  cube->TransformVertices(glm::translate(glm::mat4(1.0f), {0, 5, 0}));
  EXPECT_EQ(cube->positions[1], 4.5f);
  EXPECT_EQ(cube->normals, normals);
  EXPECT_FALSE(cube->attributesDirty);
  // A primitive with 2-component positions stops on a failed assertion instead of being
  // transformed.
  auto flat = std::make_shared<Primitive>();
  flat->positionComponents = 2;
  flat->positions = {1, 2};
  EXPECT_EQ(FatalMessage([&] { flat->TransformVertices(glm::mat4(1.0f)); }), "Assert failed");
}

// ModelFileStem drops every directory and only the last extension. A dot in a directory ("a.b") is
// ignored, an earlier dot in the name ("c.d") is kept, and spaces pass through.
TEST(ModelCacheNames, StemOfTheFileName) {
  EXPECT_EQ(ModelFileStem("data/models/x/probe.glb"), "probe");
  EXPECT_EQ(ModelFileStem("Earth.glb"), "Earth");
  EXPECT_EQ(ModelFileStem("data/models/zendrift/gh22_pexa11/Orange Gas Planet.glb"), "Orange Gas Planet");
  EXPECT_EQ(ModelFileStem("a.b/c.d.gltf"), "c.d");
}

}  // namespace
