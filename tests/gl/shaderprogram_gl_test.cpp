/*
 * Checks the toolkit's shader programs on a real GL context through the ToolkitGLTest fixture. The
 * default texture programs are drawn with a 2x2 four-colour texture and checked pixel by pixel,
 * and the shared default program has to be built once, reused, and rebuilt after release. Uniform
 * setters, a geometry stage and programs built from text pieces are covered as well.
 * ShaderFileGLTest adds a loose data service with one valid vertex file and one valid fragment
 * file in two folders, then checks how file programs name themselves and report compile, link and
 * missing-file errors.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "toolkit_gl_fixture.h"
#include "util/data/datafile.h"
#include "util/easydraw/easydraw.h"
#include "util/gl_capabilities.h"
#include "util/gl_resources.h"
#include "util/log.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

using gltoolkit::Pixel;
using gltoolkit::TestTarget;
using gltoolkit::TestTexture;

// Four texels, bottom row first: red, green / blue, white.
std::vector<uint8_t> FourColours() {
  // Four bytes per texel in RGBA order, which makes 16 bytes for the 2x2 texture.
  return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
}

class ShaderProgramGLTest : public gltoolkit::ToolkitGLTest {
 protected:
  // With the texture stretched over the window, each texel fills one quadrant. The corner probes
  // check each quadrant's colour, and the probes at (318,238) and (321,241) sit just either side
  // of the centre, red below-left and white above-right.
  void ExpectFourColoursFillTheWindow() {
    EXPECT_PIXEL(1, 1, {255, 0, 0, 255});
    EXPECT_PIXEL(638, 1, {0, 255, 0, 255});
    EXPECT_PIXEL(1, 478, {0, 0, 255, 255});
    EXPECT_PIXEL(638, 478, {255, 255, 255, 255});
    EXPECT_PIXEL(318, 238, {255, 0, 0, 255});
    EXPECT_PIXEL(321, 241, {255, 255, 255, 255});
  }
};

TEST_F(ShaderProgramGLTest, DriverHasEverythingTheToolkitUses) {
  // The list of absent capabilities must be empty, and after that CheckToolkitCapabilities must
  // return normally.
  EXPECT_TRUE(MissingToolkitCapabilities().empty());
  CheckToolkitCapabilities();
  GLint attribs = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
  EXPECT_EQ(MaxVertexAttribLocations(), attribs);
}

TEST_F(ShaderProgramGLTest, DefaultTextureProgramsFillTheViewport) {
  TestTexture texture(2, 2, FourColours());
  // The default program is reached under both of its entry points, and both must draw the same
  // picture. The texture is bound again after each Reset.
  for (auto use : {&UseDefaultTexture2DShader, &use_texture_default_shader}) {
    gl_->Reset();
    glBindTexture(GL_TEXTURE_2D, texture.name());
    use();
    DrawQuad(0, 0, 1, 1);
    ExpectFourColoursFillTheWindow();
  }

  // The full-screen quad covers clip space directly.
  gl_->Reset();
  // The "FullScreen" program with an identity projection leaves DrawFullScreenQuad's vertices
  // unchanged, because they are already in clip space.
  ShaderProgram program(DefaultTexture2DConstructor("FullScreen"));
  program.Use();
  const glm::mat4 identity(1.0f);
  program.SetUniformMat4("ProjectionMatrix", &identity[0][0]);
  program.SetUniformInt("Texture", 0);
  DrawFullScreenQuad();
  ExpectFourColoursFillTheWindow();

  // A quad of part of the unit square covers only that part.
  gl_->Reset();
  UseDefaultTexture2DShader();
  // With the unit-square projection, a quad at 0.5 and of size 0.5 covers the upper-right quarter
  // of the window. The texture's red bottom-left texel lands at (330,250), and points outside the
  // quarter keep the cleared transparent black.
  DrawQuad(0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_PIXEL(330, 250, {255, 0, 0, 255});
  EXPECT_PIXEL(638, 478, {255, 255, 255, 255});
  EXPECT_PIXEL(310, 230, {0, 0, 0, 0});
  EXPECT_PIXEL(1, 478, {0, 0, 0, 0});
}

TEST_F(ShaderProgramGLTest, DefaultProgramIsBuiltOnceAndRebuiltAfterRelease) {
  UseDefaultTexture2DShader();
  GLint first = 0, second = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &first);
  // The holder count is taken after the first build, and the second call must not add to it.
  const size_t holders = SharedGLResourceCount();
  glUseProgram(0);
  UseDefaultTexture2DShader();
  glGetIntegerv(GL_CURRENT_PROGRAM, &second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(SharedGLResourceCount(), holders);
  // The uniforms are set again on every call.
  GLfloat matrix[16] = {};
  glGetUniformfv(static_cast<GLuint>(second), glGetUniformLocation(second, "ProjectionMatrix"),
                 matrix);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], UnitSquareProjection()[i]);

  // Unbinding first matters: GL only flags a program that is in use for deletion, and glIsProgram
  // would still report it.
  glUseProgram(0);
  // After release the program is deleted and no holders remain. The full draw below proves the
  // next call builds a fresh program.
  ReleaseSharedGLResources();
  EXPECT_FALSE(glIsProgram(static_cast<GLuint>(first)));
  EXPECT_EQ(SharedGLResourceCount(), 0u);

  TestTexture texture(2, 2, FourColours());
  UseDefaultTexture2DShader();
  DrawQuad(0, 0, 1, 1);
  ExpectFourColoursFillTheWindow();
}

TEST_F(ShaderProgramGLTest, MultiplyAlphaPremultipliesAndWritesOpaque) {
  // Texels: half-transparent red, transparent white, opaque green, 25% blue.
  TestTexture texture(2, 2, {255, 0, 0, 128, 255, 255, 255, 0, 0, 255, 0, 255, 0, 0, 255, 64});
  TestTarget target(2, 2);
  ASSERT_TRUE(target.complete());
  glBindTexture(GL_TEXTURE_2D, texture.name());
  UseDefaultTexture2DMultiplyAlphaShader();
  DrawQuad(0, 0, 1, 1);
  const std::vector<uint8_t> p = testsupport::ReadPixels(0, 0, 2, 2);
  // Each colour channel is multiplied by alpha, for example red 255 at alpha 128 gives 128, and
  // transparent white gives black. Alpha is written as 255 every time.
  const std::vector<Pixel> want = {{128, 0, 0, 255}, {0, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 64, 255}};
  for (size_t i = 0; i < 4; ++i) {
    const Pixel got = {p[i * 4], p[i * 4 + 1], p[i * 4 + 2], p[i * 4 + 3]};
    EXPECT_TRUE(gltoolkit::Near(got, want[i])) << i << ": " << gltoolkit::Show(got);
    EXPECT_EQ(got[3], 255) << i;
  }
}

TEST_F(ShaderProgramGLTest, UniformSettersSkipMissingNamesAndStopArraysAtTheEnd) {
  auto c = std::make_shared<ShaderConstructor>("Uniforms", 420);
  // {VertexAttribPosition} is replaced by the attribute location; the source check below finds it
  // as 0.
  c->AddVertexGlobals("layout (location = {VertexAttribPosition}) in vec2 Position;");
  c->AddVertexGlobals("uniform mat4 Bones[3];");
  c->AddVertexBody("\tgl_Position = Bones[0] * Bones[1] * Bones[2] * vec4(Position, 0.0, 1.0);");
  c->AddFragmentGlobals("uniform vec4 Tint;");
  c->AddFragmentGlobals("uniform int Mode;");
  c->AddFragmentGlobals("out vec4 FragColor;");
  c->AddFragmentBody("\tFragColor = Tint * float(Mode);");
  ShaderProgram program(c);
  EXPECT_EQ(program.GetName(), "Uniforms");
  EXPECT_EQ(program.GetType(), ShaderTypeVertexFragment);
  EXPECT_EQ(program.GetOrigin(), ShaderOriginConstructor);
  EXPECT_NE(program.GetVertexSource().find("layout (location = 0) in vec2 Position;"),
            std::string::npos);
  EXPECT_TRUE(program.GetVertexFile().empty());

  program.Use();
  program.SetUniformVec4("Tint", glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
  program.SetUniformInt("Mode", 3);
  // Unknown names get location -1, and the setters then leave the program untouched and raise no
  // GL error.
  program.SetUniformVec4("Missing", 1, 2, 3, 4);
  program.SetUniformMat4("Missing", &glm::mat4(1.0f)[0][0]);
  EXPECT_EQ(program.GetUniformLocation("Missing"), -1);

  std::vector<glm::mat4> bones;
  // glm::mat4(s) is a diagonal matrix, so m[0] is i+2 and m[1] is 0. Five matrices are passed, but
  // the array holds three, so only Bones[0..2] are written.
  for (int i = 0; i < 5; ++i) bones.push_back(glm::mat4(float(i + 2)));
  program.SetUniformMat4Array("Bones", bones);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const GLuint id = static_cast<GLuint>(program.GetProgram());
  GLfloat tint[4] = {};
  glGetUniformfv(id, program.GetUniformLocation("Tint"), tint);
  EXPECT_EQ(tint[2], 0.75f);
  GLint mode = 0;
  glGetUniformiv(id, program.GetUniformLocation("Mode"), &mode);
  EXPECT_EQ(mode, 3);
  for (int i = 0; i < 3; ++i) {
    GLfloat m[16] = {};
    glGetUniformfv(id, program.GetUniformLocation("Bones[" + std::to_string(i) + "]"), m);
    EXPECT_EQ(m[0], float(i + 2)) << "element " << i;
    EXPECT_EQ(m[1], 0.0f);
  }
  glUseProgram(0);
}

TEST_F(ShaderProgramGLTest, GeometryPieceOnlyInFunctionsStillMakesThreeStages) {
  auto c = std::make_shared<ShaderConstructor>("Geometry", 420);
  c->AddVertexGlobals("layout (location = {VertexAttribPosition}) in vec2 Position;");
  c->AddVertexBody("\tgl_Position = vec4(Position * 2.0 - 1.0, 0.0, 1.0);");
  // Moves every triangle into the right half of the window.
  c->AddPiece(ShaderPieceGeometryFunctions, ShaderPieceOriginText,
              "layout (triangles) in;\nlayout (triangle_strip, max_vertices = 3) out;\n"
              "void main() {\n  for (int i = 0; i < 3; ++i) {\n"
              "    vec4 p = gl_in[i].gl_Position;\n"
              "    gl_Position = vec4(p.x * 0.5 + 0.5, p.y, p.z, p.w);\n    EmitVertex();\n  }\n"
              "  EndPrimitive();\n}");
  c->AddFragmentGlobals("out vec4 FragColor;");
  c->AddFragmentBody("\tFragColor = vec4(1.0, 1.0, 0.0, 1.0);");
  ShaderProgram program(c);
  EXPECT_EQ(program.GetType(), ShaderTypeVertexGeometryFragment);
  EXPECT_NE(program.GetGeometrySource().find("EmitVertex"), std::string::npos);

  program.Use();
  // GL_QUADS is not accepted with a geometry shader taking triangles: draw triangles.
  const float tri[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(tri), tri, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glUseProgram(0);
  EXPECT_PIXEL(500, 240, {255, 255, 0, 255});
  EXPECT_PIXEL(100, 240, {0, 0, 0, 0});
}

class ShaderFileGLTest : public ShaderProgramGLTest {
 protected:
  void SetUp() override {
    ShaderProgramGLTest::SetUp();
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
    // The vertex file is written under shaders and the fragment file only under
    // data/common/shaders, so lookups have to find the fragment elsewhere.
    std::filesystem::create_directories("shaders");
    std::filesystem::create_directories("data/common/shaders");
    testsupport::WriteAll("shaders/ok.vert",
                          "#version 420\nlayout (location = {VertexAttribPosition}) in vec2 Position;\n"
                          "void main() { gl_Position = vec4(Position, 0.0, 1.0); }\n");
    testsupport::WriteAll("data/common/shaders/ok.frag",
                          "#version 420\nout vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n");
  }
  void TearDown() override {
    ResetDataFileService();
    SetLogVerboseEnabled(verbose_);
    ShaderProgramGLTest::TearDown();
  }
  // Captured at construction and restored in TearDown, because the compile-error test turns
  // verbose logging on.
  bool verbose_ = LogVerboseEnabled();
  testsupport::TempDir dir_{true};
};

TEST_F(ShaderFileGLTest, FileProgramsNamesAndFolders) {
  // "ok.frag" resolves although it exists only under data/common/shaders. The name joins both
  // paths as given with " / ".
  ShaderProgram plain("shaders/ok.vert", "ok.frag");
  EXPECT_EQ(plain.GetName(), "shaders/ok.vert / ok.frag");
  EXPECT_EQ(plain.GetOrigin(), ShaderOriginFiles);
  EXPECT_GT(plain.GetProgram(), 0);
  EXPECT_NE(plain.GetVertexSource().find("location = 0"), std::string::npos);

  ShaderProgram noFolder("", "shaders/ok.vert", "ok.frag");  // an empty folder is fine
  EXPECT_EQ(noFolder.GetVertexFile(), "shaders/ok.vert");

  // The folder is prefixed to both file paths, while the name keeps the paths as they were passed.
  ShaderProgram folder("shaders/", "ok.vert", "../data/common/shaders/ok.frag");
  EXPECT_EQ(folder.GetName(), "ok.vert / ../data/common/shaders/ok.frag");
  EXPECT_EQ(folder.GetVertexFile(), "shaders/ok.vert");
  EXPECT_EQ(folder.GetFragmentFile(), "shaders/../data/common/shaders/ok.frag");
}

TEST_F(ShaderFileGLTest, CompileErrorNamesTheFileAndCarriesTheLog) {
  // Braces and percent signs in the file must reach the log as written.
  testsupport::WriteAll("shaders/bad.frag",
                        "#version 420\n// {} {:4} %s\nout vec4 FragColor;\n"
                        "void main() { FragColor = undefined_thing; }\n");
  SetLogVerboseEnabled(true);
  ::testing::internal::CaptureStdout();
  // The fatal message names the failing file and carries the compiler log.
  const std::string message =
      FatalMessage([] { ShaderProgram p("shaders/", "ok.vert", "bad.frag"); });
  const std::string log = ::testing::internal::GetCapturedStdout();

  const std::string head = "Shader compilation failed (shaders/bad.frag), log:\n";
  ASSERT_EQ(message.rfind(head, 0), 0u) << message;
  EXPECT_NE(message.find("undefined_thing"), std::string::npos) << message;
  EXPECT_EQ(message.find("   4: "), std::string::npos) << "the source belongs to the log only";
  // With verbose logging on, stdout lists the source with line numbers right-aligned in four
  // columns, and the braces and percent sign appear verbatim.
  EXPECT_NE(log.find("   2: // {} {:4} %s\n"), std::string::npos) << log;
  EXPECT_NE(log.find("   4: void main() { FragColor = undefined_thing; }"), std::string::npos);
}

TEST_F(ShaderFileGLTest, ConstructorCompileAndLinkErrors) {
  auto c = DefaultColor2DConstructor("Broken");
  c->AddFragmentBody("\tFragColor = nonsense;");
  const std::string compile = FatalMessage([&] { ShaderProgram p(c); });
  // A program built by a constructor has no file, so the parentheses are empty.
  EXPECT_EQ(compile.rfind("Shader compilation failed (), log:\n", 0), 0u) << compile;
  EXPECT_GT(compile.size(), std::string("Shader compilation failed (), log:\n").size());

  // The placeholder of the attribute count is not a location.
  auto max = std::make_shared<ShaderConstructor>("Max", 420);
  max->AddVertexGlobals("layout (location = {VertexAttribMax}) in vec2 Position;");
  max->AddVertexBody("\tgl_Position = vec4(Position, 0.0, 1.0);");
  max->AddFragmentGlobals("out vec4 FragColor;");
  max->AddFragmentBody("\tFragColor = vec4(1.0);");
  // The count placeholder expands to a value the compiler rejects as a location.
  EXPECT_EQ(FatalMessage([&] { ShaderProgram p(max); }).rfind("Shader compilation failed (", 0), 0u);

  // Each stage compiles, but the fragment input has no vertex output to come from.
  auto link = std::make_shared<ShaderConstructor>("Link", 420);
  link->AddVertexBody("\tgl_Position = vec4(0.0);");
  link->AddFragmentGlobals("in vec4 NeverWritten;");
  link->AddFragmentGlobals("out vec4 FragColor;");
  link->AddFragmentBody("\tFragColor = NeverWritten;");
  const std::string linked = FatalMessage([&] { ShaderProgram p(link); });
  // Linking failures carry their own heading, and the log names the unmatched input.
  EXPECT_EQ(linked.rfind("Shader linking failed, log:\n", 0), 0u) << linked;
  EXPECT_NE(linked.find("NeverWritten"), std::string::npos) << linked;
}

TEST_F(ShaderFileGLTest, MissingFileFailsInTheDataService) {
  // A missing file must surface as the data service's runtime_error naming the file, not as a
  // FatalException from the program.
  try {
    ShaderProgram p("shaders/ok.vert", "nowhere.frag");
    FAIL() << "built without a fragment file";
  } catch (const FatalException& e) {
    FAIL() << "fatal instead of the data service's error: " << e.error.message;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nowhere.frag"), std::string::npos) << e.what();
  }
}

}  // namespace
