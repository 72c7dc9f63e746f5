/*
 * Builds GLSL recipes for flat-colour, per-vertex-colour and textured drawing from shared stage
 * helpers. Vertex input locations are written in as literal numbers taken from the VertexAttrib
 * values. Each of the three Use functions keeps its own function-static SharedGLObject and builds
 * its program through Get when one is needed. It then binds the program and sets the unit-square
 * projection and texture unit 0. UseDefaultTexture2DShader and use_texture_default_shader build
 * the same recipe under different names, so they hold two separate programs.
 */
#include "util/shaderprogram/default_shaders.h"

#include <fmt/format.h>

#include "util/gl_resources.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

// The input declarations carry literal location numbers, not placeholders.
std::string PositionInput(const char* type) {
  // PositionInput("vec3") gives a line declaring a vec3 Position at VertexAttribPosition's number;
  // the 2D recipes pass vec2 and widen it to a vec4 in the vertex body.
  return fmt::format("layout (location = {}) in {} Position;", static_cast<int>(VertexAttribPosition), type);
}

void AddTextured2DVertexStage(ShaderConstructor& c) {
  c.AddVertexGlobals("uniform mat4 ProjectionMatrix;");
  c.AddVertexGlobals(PositionInput("vec2"));
  c.AddVertexGlobals(fmt::format("layout (location = {}) in vec2 TexCoord;",
                                 static_cast<int>(VertexAttribTexCoord1)));
  // This output must match the fragment stages' "in vec2 TexCoordFrag" in name and type, or the
  // program fails to link.
  c.AddVertexGlobals("out vec2 TexCoordFrag;");
  c.AddVertexBody("\tgl_Position = ProjectionMatrix * vec4( Position, 0.0, 1.0 );");
  c.AddVertexBody("\tTexCoordFrag = TexCoord;");
}

void AddFlatColorFragmentStage(ShaderConstructor& c) {
  c.AddFragmentGlobals("uniform vec4 Color;");
  c.AddFragmentGlobals("out vec4 FragColor;");
  c.AddFragmentBody("\tFragColor = Color;");
}

// Every recipe in this file is made with this version.
constexpr int kVersion = 420;

// Binds `program` and points it at texture unit 0 over the unit square.
void UseUnitSquareTextureProgram(const ShaderProgram& program) {
  // Use must come first because glUniform calls set the program currently bound; "Texture"
  // receives the unit number 0, not a texture name.
  program.Use();
  program.SetUniformMat4("ProjectionMatrix", UnitSquareProjection().data());
  program.SetUniformInt("Texture", 0);
}

}  // namespace

// Writes its own vertex stage because it has no texture coordinates: the 2D position is widened
// with z 0 and w 1 before projection.
std::shared_ptr<ShaderConstructor> DefaultColor2DConstructor(const std::string& name) {
  auto c = std::make_shared<ShaderConstructor>(name, kVersion);
  c->AddVertexGlobals("uniform mat4 ProjectionMatrix;");
  c->AddVertexGlobals(PositionInput("vec2"));
  c->AddVertexBody("\tgl_Position = ProjectionMatrix * vec4( Position, 0.0, 1.0 );");
  AddFlatColorFragmentStage(*c);
  return c;
}

std::shared_ptr<ShaderConstructor> DefaultColor3DConstructor(const std::string& name) {
  auto c = std::make_shared<ShaderConstructor>(name, kVersion);
  c->AddVertexGlobals("uniform mat4 ProjectionMatrix;");
  c->AddVertexGlobals("uniform mat4 ModelViewMatrix;");
  c->AddVertexGlobals(PositionInput("vec3"));
  // ModelViewMatrix is applied to the position first, then ProjectionMatrix, as the product reads
  // right to left.
  c->AddVertexBody("\tgl_Position = ProjectionMatrix * ModelViewMatrix * vec4( Position, 1.0 );");
  AddFlatColorFragmentStage(*c);
  return c;
}

std::shared_ptr<ShaderConstructor> DefaultVertexColor3DConstructor(const std::string& name) {
  auto c = std::make_shared<ShaderConstructor>(name, kVersion);
  c->AddVertexGlobals("uniform mat4 ProjectionMatrix;");
  c->AddVertexGlobals("uniform mat4 ModelViewMatrix;");
  c->AddVertexGlobals(PositionInput("vec3"));
  c->AddVertexGlobals(fmt::format("layout (location = {}) in vec4 Color;",
                                  static_cast<int>(VertexAttribColor)));
  // ColorFrag carries the per-vertex colour, interpolated across the primitive, to the fragment
  // stage's input of the same name.
  c->AddVertexGlobals("out vec4 ColorFrag;");
  c->AddVertexBody("\tColorFrag = Color;");
  c->AddVertexBody("\tgl_Position = ProjectionMatrix * ModelViewMatrix * vec4( Position, 1.0 );");
  c->AddFragmentGlobals("in vec4 ColorFrag;");
  c->AddFragmentGlobals("out vec4 FragColor;");
  c->AddFragmentBody("\tFragColor = ColorFrag;");
  return c;
}

std::shared_ptr<ShaderConstructor> DefaultTexture2DConstructor(const std::string& name) {
  auto c = std::make_shared<ShaderConstructor>(name, kVersion);
  AddTextured2DVertexStage(*c);
  c->AddFragmentGlobals("uniform sampler2D Texture;");
  c->AddFragmentGlobals("in vec2 TexCoordFrag;");
  c->AddFragmentGlobals("out vec4 FragColor;");
  c->AddFragmentBody("\tFragColor = texture( Texture, TexCoordFrag );");
  return c;
}

std::shared_ptr<ShaderConstructor> DefaultTexture2DColorConstructor(const std::string& name) {
  auto c = std::make_shared<ShaderConstructor>(name, kVersion);
  AddTextured2DVertexStage(*c);
  c->AddFragmentGlobals("uniform sampler2D Texture;");
  c->AddFragmentGlobals("uniform vec4 Color;");
  c->AddFragmentGlobals("in vec2 TexCoordFrag;");
  c->AddFragmentGlobals("out vec4 FragColor;");
  // Texel and Color multiply channel by channel, so a Color of (1, 1, 1, 0.5) keeps the texel's
  // colour and halves only its alpha.
  c->AddFragmentBody("\tFragColor = texture( Texture, TexCoordFrag ) * Color;");
  return c;
}

std::shared_ptr<ShaderConstructor> DefaultTexture2DMultiplyAlphaConstructor(const std::string& name) {
  auto c = std::make_shared<ShaderConstructor>(name, kVersion);
  AddTextured2DVertexStage(*c);
  c->AddFragmentGlobals("uniform sampler2D Texture;");
  c->AddFragmentGlobals("in vec2 TexCoordFrag;");
  c->AddFragmentGlobals("out vec4 FragColor;");
  c->AddFragmentBody("\tvec4 texel = texture(Texture, TexCoordFrag);");
  // A texel (1, 0.5, 0, 0.5) writes (0.5, 0.25, 0, 1): the colour is scaled by its alpha and the
  // output is always opaque.
  c->AddFragmentBody("\tFragColor = vec4(texel.rgb * texel.a, 1.0);");
  return c;
}

// The array is built once, and the returned reference stays valid for the rest of the program.
// Traced through the matrix, x' = 2x - 1 and y' = 2y - 1, so 0 maps to -1, 0.5 to 0 and 1 to 1.
const std::array<float, 16>& UnitSquareProjection() {
  // glm::ortho(0, 1, 0, 1, -1, 1), written out: the depth row's translation is -0.0.
  static const std::array<float, 16> matrix = {
      2.0f,  0.0f,  0.0f,  0.0f,   //
      0.0f,  2.0f,  0.0f,  0.0f,   //
      0.0f,  0.0f,  -1.0f, 0.0f,   //
      -1.0f, -1.0f, -0.0f, 1.0f};
  return matrix;
}

void UseDefaultTexture2DShader() {
  // Function-static, so every call shares one program; the lambda builds it whenever Get needs
  // one.
  static SharedGLObject<ShaderProgram> program;
  UseUnitSquareTextureProgram(program.Get([] {
    return std::make_unique<ShaderProgram>(DefaultTexture2DConstructor("DefaultTexture2DShader"));
  }));
}

void UseDefaultTexture2DMultiplyAlphaShader() {
  static SharedGLObject<ShaderProgram> program;
  UseUnitSquareTextureProgram(program.Get([] {
    return std::make_unique<ShaderProgram>(
        DefaultTexture2DMultiplyAlphaConstructor("DefaultTexture2DMultiplyAlphaShader"));
  }));
}

void use_texture_default_shader() {
  // This is a separate static from UseDefaultTexture2DShader's, so the same recipe is compiled and
  // linked a second time under this name.
  static SharedGLObject<ShaderProgram> program;
  UseUnitSquareTextureProgram(program.Get([] {
    return std::make_unique<ShaderProgram>(DefaultTexture2DConstructor("TextureDefaultShader"));
  }));
}
