// The camera's fixed-function set-up and the shared layered shadow cube map, on a real
// context.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "support/gl_context.h"
#include "support/test_support.h"
#include "util/camera/camera.h"
#include "util/gl_resources.h"
#include "util/light/light.h"

namespace {

// Reads a fixed-function matrix into a glm matrix. glGetFloatv writes column-major, which is glm's
// own layout, so the result is indexed [column][row] as in the checks below.
glm::mat4 GetMatrix(GLenum which) {
  glm::mat4 m;
  glGetFloatv(which, glm::value_ptr(m));
  return m;
}

// Returns the current viewport as x, y, width, height, so whole rectangles can be compared in one
// expectation.
std::array<GLint, 4> GetViewport() {
  std::array<GLint, 4> v{};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

// A compile failure is reported with its source, but the shader is still returned, so the program
// link check in the caller is what stops the draw.
GLuint Compile(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_TRUE(ok) << source;
  return shader;
}

// Draws one triangle over the whole target at depth 0.5 into the cube face `layer`,
// the way the depth shaders route triangles to faces.
void DrawIntoLayer(int layer) {
  // Needs no vertex buffers: gl_VertexID gives (-1,-1), (3,-1) and (-1,3), a triangle that covers
  // the whole clip square so every texel of the face is written. Its z of 0 lands at depth 0.5
  // under the default depth range.
  const char* vs =
      "#version 330\n"
      "void main() {\n"
      "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
      "  gl_Position = vec4(p, 0.0, 1.0);\n"
      "}\n";
  // The face number is spliced into the source as a literal. On a layered cube map attachment
  // gl_Layer picks the face in the order +X, -X, +Y, -Y, +Z, -Z, so layer 3 is -Y.
  const std::string gs = std::string(
                             "#version 330\n"
                             "layout(triangles) in;\n"
                             "layout(triangle_strip, max_vertices = 3) out;\n"
                             "void main() {\n"
                             "  for (int i = 0; i < 3; ++i) {\n"
                             "    gl_Layer = ") +
                         std::to_string(layer) +
                         ";\n"
                         "    gl_Position = gl_in[i].gl_Position;\n"
                         "    EmitVertex();\n"
                         "  }\n"
                         "}\n";
  // Has no colour output: only the depth of each fragment reaches the attachment.
  const char* fs = "#version 330\nvoid main() {}\n";
  const GLuint program = glCreateProgram();
  const GLuint shaders[3] = {Compile(GL_VERTEX_SHADER, vs), Compile(GL_GEOMETRY_SHADER, gs.c_str()),
                             Compile(GL_FRAGMENT_SHADER, fs)};
  for (GLuint s : shaders) glAttachShader(program, s);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_TRUE(linked);
  // Even with no attributes a vertex array object is bound for the draw, as core profiles require
  // one.
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glUseProgram(program);
  // LESS with writes on lets the 0.5 fragments replace the cleared 1.0. The test is switched off
  // again afterwards so it does not leak into the pass's restore checks.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao);
  for (GLuint s : shaders) glDeleteShader(s);
  glDeleteProgram(program);
}

// Prefilled with -1 so a failed read shows as -1 rather than as a plausible depth. Face n maps to
// POSITIVE_X + n in the same order gl_Layer uses. The pack alignment of 1 is left set after the
// call.
std::vector<float> ReadFace(GLuint cube, int face, int size) {
  std::vector<float> depth(static_cast<size_t>(size) * size, -1.0f);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                depth.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return depth;
}

class CameraLightGL : public ::testing::Test {
 protected:
  // The shared shadow map is released so each test creates its own. Pending errors are drained so
  // the check in TearDown sees only errors raised by the test.
  void SetUp() override {
    testsupport::GLTestContext::Get().Reset();
    Light::ReleaseShadowTextures();
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    Light::ReleaseShadowTextures();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    testsupport::GLTestContext::Get().Reset();
  }
};

}  // namespace

// At aspect 2 a 640 x 480 window gets a 640 x 320 viewport centred vertically: (480 - 320) / 2 =
// 80 rows above and below.
TEST_F(CameraLightGL, ReshapeLetterboxesAndLoadsTheMatrices) {
  Camera camera;
  camera.LookAt({2, 3, 4}, {0, 0, 0}, {0, 1, 0});
  camera.Shake(0.5f, 17);
  const glm::mat4 returned = camera.Reshape(640, 480, 2.0f);
  EXPECT_EQ(GetViewport(), (std::array<GLint, 4>{0, 80, 640, 320}));
  EXPECT_EQ(returned, camera.projection);
  const glm::mat4 expected_projection =
      glm::perspectiveRH_NO(glm::radians(45.0f), 2.0f, camera.znear, camera.zfar);
  const glm::mat4 loaded = GetMatrix(GL_PROJECTION_MATRIX);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(loaded[c][r], expected_projection[c][r], 1e-5f);
  // The model-view carries the shake; the stored view does not.
  const glm::mat4 modelview = GetMatrix(GL_MODELVIEW_MATRIX);
  // The shake is a translation applied after the view, as in view * T(shake).
  const glm::mat4 shaken = camera.view * glm::translate(glm::mat4(1.0f), camera.shake);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(modelview[c][r], shaken[c][r], 1e-5f);
  EXPECT_EQ(camera.view, glm::lookAtRH(camera.eye, camera.target, camera.up));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

// A 64-texel map keeps the face read-backs small. Face 3 is the only one the pass is expected to
// draw into.
TEST_F(CameraLightGL, ShadowPassRendersIntoOneLayeredCubeMap) {
  Light light;
  light.shadowSize = 64;
  light.CreateShadowTextures();
  const GLuint cube = Light::ShadowCubeMap();
  ASSERT_NE(cube, 0u);
  ASSERT_NE(Light::ShadowFramebuffer(), 0u);
  EXPECT_EQ(Light::ShadowTextureSize(), 64);

  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  GLint compare_mode = 0, format = 0, width = 0;
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_MODE, &compare_mode);
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_EQ(compare_mode, GL_COMPARE_REF_TO_TEXTURE);
  EXPECT_EQ(format, GL_DEPTH_COMPONENT24);
  EXPECT_EQ(width, 64);

  // This viewport and cull face are set before the pass so the test can see that it saves them,
  // replaces them (front-face culling, a 64 x 64 viewport) and restores them at the end.
  glViewport(10, 20, 300, 200);
  glCullFace(GL_BACK);
  light.BeginShadowPass();
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  GLint layered = 0, cull = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_LAYERED, &layered);
  glGetIntegerv(GL_CULL_FACE_MODE, &cull);
  EXPECT_EQ(layered, GL_TRUE);
  EXPECT_EQ(cull, GL_FRONT);
  EXPECT_EQ(GetViewport(), (std::array<GLint, 4>{0, 0, 64, 64}));
  EXPECT_EQ(light.savedFramebuffer, 0);
  EXPECT_EQ(light.savedDrawBuffer, GL_BACK);
  DrawIntoLayer(3);
  light.EndShadowPass();

  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_CULL_FACE_MODE, &cull);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(cull, GL_BACK);
  EXPECT_EQ(GetViewport(), (std::array<GLint, 4>{10, 20, 300, 200}));

  // The pass cleared every face to 1 and the triangle reached only the face it was sent to.
  for (int face = 0; face < 6; ++face) {
    // Index 0 is a corner texel and 64 * 32 + 32 is row 32, column 32, the centre, so both the
    // edge and the middle of the face are checked.
    const std::vector<float> depth = ReadFace(cube, face, 64);
    const float want = face == 3 ? 0.5f : 1.0f;
    EXPECT_NEAR(depth[0], want, 1e-4f) << "face " << face;
    EXPECT_NEAR(depth[64 * 32 + 32], want, 1e-4f) << "face " << face;
  }

  // The next pass clears what this one drew even when the caller left the depth mask off,
  // and gives the caller its mask back.
  light.NoteShadowCaster(glm::mat4(1.0f), glm::vec3(0.0f), -1.0f);
  // The depth mask is off here, so the cleared -Y face afterwards shows that the pass enables
  // writes for its clear, and the still-false mask shows that it hands the caller's setting back.
  glDepthMask(GL_FALSE);
  light.BeginShadowPass();
  light.EndShadowPass();
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_FALSE);
  glDepthMask(GL_TRUE);
  EXPECT_NEAR(ReadFace(cube, 3, 64)[64 * 32 + 32], 1.0f, 1e-4f) << "the drawn face is cleared again";
}

// The map is created once at the first requested size. Later requests only change the recorded
// size, so the texture stays 32 wide while the size reads 128.
TEST_F(CameraLightGL, SharedMapKeepsItsFirstSizeAndIsReleasedWithTheRegistry) {
  Light small;
  small.shadowSize = 32;
  small.CreateShadowTextures();
  const GLuint cube = Light::ShadowCubeMap();
  const GLuint fbo = Light::ShadowFramebuffer();

  Light::CreateShadowTextures(small);  // same size: nothing happens
  EXPECT_EQ(Light::ShadowCubeMap(), cube);
  EXPECT_EQ(Light::ShadowFramebuffer(), fbo);

  Light large;
  large.shadowSize = 128;
  large.CreateShadowTextures();  // only the recorded size grows
  EXPECT_EQ(Light::ShadowCubeMap(), cube);
  EXPECT_EQ(Light::ShadowTextureSize(), 128);
  GLint width = 0;
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_EQ(width, 32);
  // Its pass renders at the map's size: a 128 viewport would leave three quarters of
  // every face outside the 32-texel map.
  large.BeginShadowPass();
  EXPECT_EQ(GetViewport(), (std::array<GLint, 4>{0, 0, 32, 32}));
  large.EndShadowPass();

  // Releasing the registry deletes both GL objects and resets the recorded size to -1, so the next
  // light creates a fresh map.
  ReleaseSharedGLResources();
  EXPECT_EQ(Light::ShadowCubeMap(), 0u);
  EXPECT_EQ(Light::ShadowTextureSize(), -1);
  EXPECT_FALSE(glIsTexture(cube));
  EXPECT_FALSE(glIsFramebuffer(fbo));

  // The default light asks for 4096 x 4096 per face.
  Light standard;
  // With nothing shared left, a default-constructed light makes the new map, and its faces are
  // 4096 wide.
  standard.CreateShadowTextures();
  glBindTexture(GL_TEXTURE_CUBE_MAP, Light::ShadowCubeMap());
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_EQ(width, 4096);
}

// ThrowOnFatal turns the fatal error into a FatalException, so the refusal can be caught and its
// message compared.
TEST_F(CameraLightGL, ShadowPassWithoutTheSharedMapIsRefused) {
  testsupport::ThrowOnFatal guard;
  Light light;
  try {
    light.BeginShadowPass();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "Light::BeginShadowPass called before Light::CreateShadowTextures");
  }
}
