/*
 * Drives VertexAttributeSet and the stock drawing helpers against a real GL context and checks the
 * results by reading pixels, counting generated primitives, or querying the bound vertex array and
 * buffer. Each test fills sets with attributes, optional indices and per-instance matrices, then
 * draws them. Invalid input is checked through the exact text FatalMessage captures from the fatal
 * handler. The fixture builds its two shader programs lazily, once per test, and clip coordinates
 * map onto the 640 by 480 window these pixel positions assume.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "toolkit_gl_fixture.h"
#include "util/easydraw/easydraw.h"
#include "util/easydraw/easydrawcustom.h"
#include "util/gl_capabilities.h"
#include "util/rehearsal.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

// A square of half size 0.25 around the origin, as two triangles and as four corners.
const std::vector<float> kSquareTriangles = {-0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f,
                                             -0.25f, -0.25f, 0.25f, 0.25f,  -0.25f, 0.25f};
// Corners run counter-clockwise, so the indices {0, 1, 2, 0, 2, 3} form the same square as
// kSquareTriangles.
const std::vector<float> kSquareCorners = {-0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f};

// Both programs are cached in the fixture, so each test compiles at most one of each.
class VertexAttributeSetGLTest : public gltoolkit::ToolkitGLTest {
 protected:
  // Green geometry placed by a per-instance matrix in locations 8 to 11.
  ShaderProgram& InstancedProgram() {
    // A mat4 input fills four consecutive locations, so the matrix occupies its own location and
    // the three after it.
    if (!instanced_) {
      auto c = std::make_shared<ShaderConstructor>("Instanced", 420);
      c->AddVertexGlobals("layout (location = {VertexAttribPosition}) in vec2 Position;");
      c->AddVertexGlobals("layout (location = {VertexAttribMatrix}) in mat4 InstanceMatrix;");
      c->AddVertexBody("\tgl_Position = InstanceMatrix * vec4(Position, 0.0, 1.0);");
      c->AddFragmentGlobals("out vec4 FragColor;");
      c->AddFragmentBody("\tFragColor = vec4(0.0, 1.0, 0.0, 1.0);");
      instanced_ = std::make_unique<ShaderProgram>(c);
    }
    return *instanced_;
  }

  // Flat white with positions taken as clip coordinates.
  void UseFlat() {
    if (!flat_) flat_ = std::make_unique<ShaderProgram>(DefaultColor3DConstructor("Flat"));
    flat_->Use();
    const glm::mat4 identity(1.0f);
    // With both matrices set to identity, positions reach the screen unchanged as clip
    // coordinates.
    flat_->SetUniformMat4("ProjectionMatrix", &identity[0][0]);
    flat_->SetUniformMat4("ModelViewMatrix", &identity[0][0]);
    flat_->SetUniformVec4("Color", 1, 1, 1, 1);
  }

  // Appends 16 column-major floats per offset, so two offsets give 32 floats, which is the count
  // SetInstanceMatrices receives.
  static std::vector<float> Translations(const std::vector<glm::vec2>& offsets) {
    std::vector<float> out;
    for (const glm::vec2& o : offsets) {
      const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(o, 0.0f));
      out.insert(out.end(), &m[0][0], &m[0][0] + 16);
    }
    return out;
  }

  std::unique_ptr<ShaderProgram> flat_, instanced_;
};

// Clip x -0.5 and 0.5 land on pixels 160 and 480. Each square spans 0.5 in clip space, about 160
// pixels, so the centre pixel between the squares stays clear.
TEST_F(VertexAttributeSetGLTest, InstancedDrawUsesPerInstanceMatrices) {
  InstancedProgram().Use();
  VertexAttributeSet set;
  set.SetAttribute(VertexAttribPosition, 2, uint32_t(kSquareTriangles.size()), kSquareTriangles.data(), 0);
  const std::vector<float> two = Translations({{-0.5f, 0.0f}, {0.5f, 0.0f}});
  set.SetInstanceMatrices(uint32_t(two.size()), two.data());
  set.Draw(GL_TRIANGLES);
  EXPECT_EQ(set.GetVertexCount(), 6u);
  EXPECT_EQ(set.GetInstanceCount(), 2u);
  EXPECT_PIXEL(160, 240, {0, 255, 0, 255});
  EXPECT_PIXEL(480, 240, {0, 255, 0, 255});
  EXPECT_PIXEL(320, 240, {0, 0, 0, 0});

  // One instance: a plain draw, still placed by its matrix.
  gl_->Reset();
  // Replaces the two matrices with one, so the instance count falls to 1.
  const std::vector<float> one = Translations({{0.5f, 0.5f}});
  set.SetInstanceMatrices(uint32_t(one.size()), one.data());
  set.Draw(GL_TRIANGLES);
  EXPECT_EQ(set.GetInstanceCount(), 1u);
  // Offset (0.5, 0.5) puts the square's centre at pixel (480, 360).
  EXPECT_PIXEL(480, 360, {0, 255, 0, 255});
  EXPECT_PIXEL(160, 240, {0, 0, 0, 0});

  // Indexed and instanced.
  gl_->Reset();
  VertexAttributeSet indexed;
  indexed.SetAttribute(VertexAttribPosition, 2, uint32_t(kSquareCorners.size()), kSquareCorners.data(), 0);
  const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
  indexed.SetIndices(uint32_t(indices.size()), indices.data());
  // Three instances along the diagonal, drawn through six indices into four corners.
  const std::vector<float> three = Translations({{-0.5f, -0.5f}, {0.0f, 0.0f}, {0.5f, 0.5f}});
  indexed.SetInstanceMatrices(uint32_t(three.size()), three.data());
  indexed.Draw(GL_TRIANGLES);
  EXPECT_PIXEL(160, 120, {0, 255, 0, 255});
  EXPECT_PIXEL(320, 240, {0, 255, 0, 255});
  EXPECT_PIXEL(480, 360, {0, 255, 0, 255});
  // Clip (0.5, -0.5) lies off the diagonal, where no instance was placed.
  EXPECT_PIXEL(480, 120, {0, 0, 0, 0});
  glUseProgram(0);
}

TEST_F(VertexAttributeSetGLTest, LayoutRebuiltOnlyWhenTheShapeChanges) {
  UseFlat();
  VertexAttributeSet set;
  // A new set is dirty before it holds any data.
  EXPECT_TRUE(set.IsDirty());
  // Four xyz corners covering clip -1..0 on both axes, which is pixels 0 to 320 across and 0 to
  // 240 up.
  std::vector<float> positions = {-1, -1, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0};  // bottom-left quarter
  set.SetAttribute(VertexAttribPosition, 3, 12, positions.data(), 0);
  set.Draw(GL_QUADS);
  EXPECT_FALSE(set.IsDirty());
  EXPECT_PIXEL(100, 100, {255, 255, 255, 255});

  // Same length: refilled in place, no rebuild, and the new data is drawn.
  gl_->Reset();
  // Steps by 3 so that only x moves, shifting the quarter one clip unit to the right.
  for (size_t i = 0; i < positions.size(); i += 3) positions[i] += 1.0f;  // bottom-right quarter
  set.SetAttribute(VertexAttribPosition, 3, 12, positions.data(), 0);
  // Same component count and same length, 12 floats, so the layout is kept and only the data
  // changes.
  EXPECT_FALSE(set.IsDirty());
  set.Draw(GL_QUADS);
  EXPECT_PIXEL(500, 100, {255, 255, 255, 255});
  EXPECT_PIXEL(100, 100, {0, 0, 0, 0});

  // Another length (or another shape) needs a new layout.
  set.SetAttribute(VertexAttribPosition, 2, 8, kSquareCorners.data(), 0);
  // The length changed from 12 floats to 8.
  EXPECT_TRUE(set.IsDirty());
  set.Draw(GL_QUADS);
  EXPECT_EQ(set.GetVertexCount(), 4u);
  // The same 8 floats read as 4 components make 8 / 4 = 2 vertices.
  set.SetAttribute(VertexAttribPosition, 4, 8, kSquareCorners.data(), 0);
  EXPECT_TRUE(set.IsDirty());
  set.Draw(GL_QUADS);
  EXPECT_EQ(set.GetVertexCount(), 2u);
}

TEST_F(VertexAttributeSetGLTest, NothingOrArraysDrawnWithoutVerticesOrIndices) {
  UseFlat();
  // Only per-instance data: nothing to draw.
  VertexAttributeSet instancesOnly;
  const std::vector<float> colours = {1, 0, 0, 1, 0, 1, 0, 1};
  // Divisor 1 makes this per-instance data: 8 floats / 4 components = 2 instances, with 0
  // vertices.
  instancesOnly.SetAttribute(VertexAttribInstancedBaseColor, 4, 8, colours.data(), 1);
  instancesOnly.Draw(GL_TRIANGLES);
  EXPECT_EQ(instancesOnly.GetVertexCount(), 0u);
  EXPECT_EQ(instancesOnly.GetInstanceCount(), 2u);
  VertexAttributeSet empty;
  empty.Draw(GL_TRIANGLES);
  EXPECT_PIXEL(320, 240, {0, 0, 0, 0});

  // Indices of count 0 are ignored: the arrays are drawn.
  VertexAttributeSet set;
  const std::vector<float> big = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  set.SetAttribute(VertexAttribPosition, 3, 12, big.data(), 0);
  // A count of 0 with a null pointer is accepted, unlike a count of 6 with null data.
  set.SetIndices(0, nullptr);
  set.Draw(GL_QUADS);
  EXPECT_PIXEL(320, 240, {255, 255, 255, 255});
}

TEST_F(VertexAttributeSetGLTest, SlotsTheDriverLacksAreRefusedByName) {
  const int limit = MaxVertexAttribLocations();
  // The expected messages quote a limit of 16 locations, so the test stops on any other driver.
  ASSERT_EQ(limit, 16) << "this test describes llvmpipe";
  VertexAttributeSet set;
  const std::vector<float> data(12, 0.0f);
  const std::string morph = FatalMessage(
      [&] { set.SetAttribute(VertexAttribTargetPosition0, 3, 12, data.data(), 0); });
  EXPECT_EQ(morph,
            "Vertex attribute slot 16 (VertexAttribTargetPosition0) needs location 16, but this "
            "driver offers only 16 (GL_MAX_VERTEX_ATTRIBS)");
  EXPECT_NE(FatalMessage([&] { set.SetAttribute(31, 3, 12, data.data(), 0); }).find("slot 31 (VertexAttribTargetTangent3)"),
            std::string::npos);

  // Outside the numbering altogether, or malformed.
  EXPECT_EQ(FatalMessage([&] { set.SetAttribute(32, 3, 12, data.data(), 0); }), "Assert failed");
  EXPECT_EQ(FatalMessage([&] { set.SetAttribute(-1, 3, 12, data.data(), 0); }), "Assert failed");
  // 10 floats are not a whole number of 3-component elements.
  EXPECT_EQ(FatalMessage([&] { set.SetAttribute(0, 3, 10, data.data(), 0); }), "Assert failed");
  // 17 floats are not a whole number of 16-float matrices.
  EXPECT_EQ(FatalMessage([&] { set.SetInstanceMatrices(17, data.data()); }), "Assert failed");
  EXPECT_EQ(FatalMessage([&] { set.SetAttribute(0, 0, 12, data.data(), 0); }),
            "Vertex attribute slot 0 (VertexAttribPosition): 0 components per element (1 to 4 allowed)");
  EXPECT_EQ(FatalMessage([&] { set.SetAttribute(1, 3, 12, nullptr, 0); }),
            "Vertex attribute slot 1 (VertexAttribNormal): no data for 12 floats");

  // The highest locations the driver has are fine: the normal matrix's first column.
  set.SetAttribute(VertexAttribNormalMatrix, 4, 8, data.data(), 1);
  set.SetAttribute(15, 4, 8, data.data(), 1);
}

TEST_F(VertexAttributeSetGLTest, MismatchedCountsAndOverlapsAreFatal) {
  VertexAttributeSet set;
  const std::vector<float> eight(24, 0.0f), nine(27, 0.0f);
  set.SetAttribute(VertexAttribPosition, 3, 24, eight.data(), 0);
  set.SetAttribute(VertexAttribNormal, 3, 27, nine.data(), 0);
  // 24 / 3 = 8 vertices for the position against 27 / 3 = 9 for the normal.
  EXPECT_EQ(FatalMessage([&] { set.Draw(GL_TRIANGLES); }),
            "Count 8 does not match att.count 27 / att.stride 3");
  // Even after the fatal draw, no vertex array is left bound.
  GLint bound = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  EXPECT_EQ(bound, 0);

  VertexAttributeSet instances;
  const std::vector<float> matrices = Translations({{0, 0}, {0, 0}});
  // 12 / 4 = 3 colour instances against 32 / 16 = 2 matrices.
  const std::vector<float> colours(12, 1.0f);  // three instances
  instances.SetAttribute(VertexAttribPosition, 3, 24, eight.data(), 0);
  instances.SetInstanceMatrices(32, matrices.data());
  instances.SetAttribute(VertexAttribInstancedBaseColor, 4, 12, colours.data(), 1);
  EXPECT_EQ(FatalMessage([&] { instances.Draw(GL_TRIANGLES); }), "Assert failed");

  // Slot 9 is the matrix's second column.
  VertexAttributeSet overlap;
  overlap.SetInstanceMatrices(32, matrices.data());
  overlap.SetAttribute(9, 4, 8, colours.data(), 1);
  EXPECT_EQ(FatalMessage([&] { overlap.Draw(GL_TRIANGLES); }),
            "Vertex attribute slot 9 lies inside the locations of slot 8 (VertexAttribMatrix)");
}

TEST_F(VertexAttributeSetGLTest, IndicesBeyondTheVerticesAreRefused) {
  VertexAttributeSet set;
  set.SetAttribute(VertexAttribPosition, 2, 8, kSquareCorners.data(), 0);
  // Index 4 needs a fifth vertex, but the 8 floats hold 4 two-component vertices.
  const std::vector<uint32_t> bad = {0, 1, 4};
  EXPECT_EQ(FatalMessage([&] { set.SetIndices(3, bad.data()); }),
            "Vertex index 4 is out of range: the set has 4 vertices");

  // Indices first, then fewer vertices than they need: caught before drawing.
  VertexAttributeSet later;
  const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
  later.SetIndices(6, indices.data());
  // 6 floats make 3 vertices, so index 3 fails; the check waits until Draw because the indices
  // came first.
  later.SetAttribute(VertexAttribPosition, 2, 6, kSquareCorners.data(), 0);
  EXPECT_EQ(FatalMessage([&] { later.Draw(GL_TRIANGLES); }),
            "Vertex index 3 is out of range: the set has 3 vertices");
  EXPECT_EQ(FatalMessage([&] { later.SetIndices(6, nullptr); }),
            "Vertex indices: no data for 6 indices");
}

TEST_F(VertexAttributeSetGLTest, MovedSetKeepsItsBuffers) {
  UseFlat();
  VertexAttributeSet original;
  const std::vector<float> big = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  original.SetAttribute(VertexAttribPosition, 3, 12, big.data(), 0);
  std::vector<VertexAttributeSet> sets;
  sets.push_back(std::move(original));
  // The push may reallocate and move the first set again, so its buffers must survive a second
  // move.
  sets.emplace_back();  // may move the first one again
  original.Draw(GL_QUADS);  // NOLINT(bugprone-use-after-move): a moved-from set is empty
  EXPECT_PIXEL(320, 240, {0, 0, 0, 0});
  sets[0].Draw(GL_QUADS);
  EXPECT_PIXEL(320, 240, {255, 255, 255, 255});
}

TEST_F(VertexAttributeSetGLTest, QuadsLeaveNoVertexArrayAndTheTexCoordBufferBound) {
  UseFlat();
  DrawQuad(-0.5f, -0.5f, 0.25f, 0.75f);
  GLint array = -1, buffer = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  EXPECT_EQ(array, 0);
  ASSERT_NE(buffer, 0) << "DrawQuad leaves its last upload bound";
  // The buffer still bound is the texture-coordinate one, not the corners just given.
  float bound[8] = {};
  // Reads the first 8 floats of whatever buffer DrawQuad left bound.
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(bound), bound);
  const float texcoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bound[i], texcoords[i]) << "float " << i;
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  DrawFullScreenQuad();
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
  EXPECT_EQ(array, 0);
  EXPECT_PIXEL(5, 5, {255, 255, 255, 255});
  // Pixels near opposite corners prove the quad covers the whole window.
  EXPECT_PIXEL(634, 474, {255, 255, 255, 255});
}

TEST_F(VertexAttributeSetGLTest, StockShapes) {
  UseFlat();
  // Pixel 150 across and pixel 110 up lie just outside the 160 to 480 and 120 to 360 span that the
  // box covers.
  DrawBox(1, 1, 1);  // spans -0.5..0.5: the middle half of the window in each direction
  EXPECT_PIXEL(320, 240, {255, 255, 255, 255});
  EXPECT_PIXEL(170, 130, {255, 255, 255, 255});
  EXPECT_PIXEL(150, 240, {0, 0, 0, 0});
  EXPECT_PIXEL(320, 110, {0, 0, 0, 0});
  GLint bound = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  EXPECT_EQ(bound, 0);

  gl_->Reset();
  DrawIcosphere(0.3f);
  // Baseline taken after the first radius has been built.
  const size_t builds = IcosphereBuildCount();
  gl_->Reset();
  DrawIcosphere(0.5f);
  DrawIcosphere(0.5f);
  // Two draws at one new radius add only one build, so the second draw reuses the mesh.
  EXPECT_EQ(IcosphereBuildCount(), builds + 1);
  EXPECT_PIXEL(320, 240, {255, 255, 255, 255});
  // 150 and 110 pixels are 0.47 and 0.46 of the half sizes, inside a radius of 0.5; 180 pixels is
  // 0.56, outside.
  EXPECT_PIXEL(320 + 150, 240, {255, 255, 255, 255});  // 0.47 of the half width
  EXPECT_PIXEL(320 + 180, 240, {0, 0, 0, 0});
  EXPECT_PIXEL(320, 240 + 110, {255, 255, 255, 255});
  // (130, 100) pixels is clip (0.41, 0.42), about 0.58 from the centre.
  EXPECT_PIXEL(320 + 130, 240 + 100, {0, 0, 0, 0});  // outside the circle, inside its square
  DrawIcosphere(0.25f);
  DrawIcosphere(0.5f);
  // Switching 0.5 to 0.25 and back costs two more builds, so only the most recent radius is kept.
  EXPECT_EQ(IcosphereBuildCount(), builds + 3);
}

}  // namespace

TEST_F(VertexAttributeSetGLTest, SketchesDrawOnlyAFewVerticesOfEachMesh) {
  InstancedProgram().Use();
  // Ten small triangles, three instances, drawn from arrays and through indices.
  std::vector<float> triangles;
  for (int i = 0; i < 10; ++i) {
    // Triangles 0.1 wide start 0.18 apart, from x = -0.9 to x = 0.72, so none overlap.
    const float x = -0.9f + 0.18f * static_cast<float>(i);
    triangles.insert(triangles.end(), {x, -0.1f, x + 0.1f, -0.1f, x, 0.1f});
  }
  std::vector<uint32_t> order(30);
  // Reversed order, 29 down to 0, so the indexed set visits every vertex through an index other
  // than its own.
  for (uint32_t i = 0; i < 30; ++i) order[i] = 29 - i;
  const std::vector<float> three = Translations({{0.0f, -0.5f}, {0.0f, 0.0f}, {0.0f, 0.5f}});
  VertexAttributeSet arrays, indexed;
  for (VertexAttributeSet* set : {&arrays, &indexed}) {
    set->SetAttribute(VertexAttribPosition, 2, uint32_t(triangles.size()), triangles.data(), 0);
    set->SetInstanceMatrices(uint32_t(three.size()), three.data());
  }
  indexed.SetIndices(uint32_t(order.size()), order.data());

  GLuint query = 0;
  glGenQueries(1, &query);
  // GL_QUERY_RESULT waits until the draw finishes, so the count is final.
  const auto primitives = [&](VertexAttributeSet& set) {
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    set.Draw(GL_TRIANGLES);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    return count;
  };
  // A warm-up frame and a rehearsal frame are sketches; after them meshes draw whole again.
  for (VertexAttributeSet* set : {&arrays, &indexed}) {
    // Ten triangles times three instances give 30 primitives.
    EXPECT_EQ(primitives(*set), 30u);
    {
      const SketchDraws warm_up;
      // The sketch lasts only for this scope; leaving the scope restores whole draws.
      EXPECT_EQ(primitives(*set), 4u);  // two triangles of two instances
    }
    EXPECT_EQ(primitives(*set), 30u);
    {
      const RehearsalFrames rehearsal;
      EXPECT_EQ(primitives(*set), 4u);
    }
    EXPECT_EQ(primitives(*set), 30u);
  }
  glDeleteQueries(1, &query);
}
