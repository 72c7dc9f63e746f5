// ShaderProgram: the one wrapper through which renderers get a linked GLSL program, built
// from shader files or from a ShaderConstructor, and feed it uniforms. Also the vertex-
// attribute numbering that shaders, vertex-attribute sets and primitives share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "util/shaderprogram/shaderconstructor.h"

// Attribute locations. Shader sources write a name in braces ("{VertexAttribNormal}")
// and get the number. The matrices take four locations each (8-11, 12-15). Drivers may
// offer fewer than VertexAttribMax locations (llvmpipe has 16); vertex-attribute sets
// refuse locations the driver lacks.
enum VertexAttrib : int {
  VertexAttribPosition = 0,
  VertexAttribNormal = 1,
  VertexAttribTexCoord1 = 2,
  VertexAttribTangent = 3,
  VertexAttribColor = 4,
  VertexAttribInstancedBaseColor = 5,
  VertexAttribInstancedEmissionColor = 6,
  VertexAttribTexCoord2 = 7,
  VertexAttribMatrix = 8,
  VertexAttribNormalMatrix = 12,
  VertexAttribTargetPosition0 = 16,
  VertexAttribTargetPosition1 = 17,
  VertexAttribTargetPosition2 = 18,
  VertexAttribTargetPosition3 = 19,
  VertexAttribTargetPosition4 = 20,
  VertexAttribTargetPosition5 = 21,
  VertexAttribTargetPosition6 = 22,
  VertexAttribTargetPosition7 = 23,
  VertexAttribTargetNormal0 = 24,
  VertexAttribTargetNormal1 = 25,
  VertexAttribTargetNormal2 = 26,
  VertexAttribTargetNormal3 = 27,
  VertexAttribTargetTangent0 = 28,
  VertexAttribTargetTangent1 = 29,
  VertexAttribTargetTangent2 = 30,
  VertexAttribTargetTangent3 = 31,
  VertexAttribMax = 32,
};

enum ShaderOrigin : int { ShaderOriginFiles = 0, ShaderOriginConstructor = 1, ShaderOriginUnset = 2 };

enum ShaderType : int {
  ShaderTypeVertexFragment = 0,
  ShaderTypeCompute = 1,
  ShaderTypeVertexGeometryFragment = 2,
  ShaderTypeUnset = 3,
};

class ShaderProgram {
 public:
  // Every constructor compiles and links at once; failures are fatal. File names are
  // read with ReadShaderFile; the folder forms prefix the folder by plain concatenation.
  ShaderProgram(const std::string& vertex_file, const std::string& fragment_file);
  ShaderProgram(const std::string& folder, const std::string& vertex_file,
                const std::string& fragment_file);
  ShaderProgram(const std::string& folder, const std::string& vertex_file,
                const std::string& geometry_file, const std::string& fragment_file);
  explicit ShaderProgram(const std::shared_ptr<ShaderConstructor>& constructor);
  ~ShaderProgram();

  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Binds the program. Building never binds it.
  void Use() const;

  // -1 when the program has no active uniform of that name. Not cached.
  int GetUniformLocation(const std::string& name) const;

  // Each looks the name up and sets the uniform on the currently bound program; a
  // uniform the program lacks is skipped silently.
  void SetUniformInt(const std::string& name, int value) const;
  void SetUniformFloat(const std::string& name, float value) const;
  void SetUniformVec2(const std::string& name, float x, float y) const;
  void SetUniformVec3(const std::string& name, float x, float y, float z) const;
  void SetUniformVec3(const std::string& name, const glm::vec3& v) const;
  void SetUniformVec4(const std::string& name, float x, float y, float z, float w) const;
  void SetUniformVec4(const std::string& name, const glm::vec4& v) const;
  void SetUniformMat4(const std::string& name, const float* matrix) const;
  // Sets name[0], name[1], ... and stops at the first element the program lacks.
  void SetUniformMat4Array(const std::string& name, const std::vector<glm::mat4>& matrices) const;

  // Information-level report of where the program came from and its sources.
  void DumpSources(const std::string& message) const;

  int GetProgram() const { return _program; }  // GL program name, -1 before the build
  const std::string& GetName() const { return _name; }
  ShaderOrigin GetOrigin() const { return _origin; }
  ShaderType GetType() const { return _type; }
  const std::string& GetVertexSource() const { return _vertexSource; }
  const std::string& GetGeometrySource() const { return _geometrySource; }
  const std::string& GetFragmentSource() const { return _fragmentSource; }
  const std::string& GetComputeSource() const { return _computeSource; }
  const std::string& GetVertexFile() const { return _vertexFile; }
  const std::string& GetGeometryFile() const { return _geometryFile; }
  const std::string& GetFragmentFile() const { return _fragmentFile; }
  const std::shared_ptr<ShaderConstructor>& GetConstructor() const { return _constructor; }

 private:
  void Load();
  void LoadVertexFragment();
  void LoadVertexGeometryFragment();
  void LoadCompute();
  void CompileShader(unsigned shader, const std::string& label, const std::string& source) const;
  int LinkProgram(const std::vector<unsigned>& shaders) const;
  void Build(const std::vector<std::pair<unsigned, const std::string*>>& stages);
  const std::string& StageLabel(unsigned stage_type) const;

  std::shared_ptr<ShaderConstructor> _constructor;
  std::string _name = "Uninitialized";
  std::string _computeSource, _computeFile;
  std::string _vertexSource, _fragmentSource, _geometrySource;
  std::string _vertexFile, _geometryFile, _fragmentFile;
  int _program = -1;
  ShaderOrigin _origin = ShaderOriginUnset;
  ShaderType _type = ShaderTypeUnset;
};

// The enumerator's name; throws std::runtime_error for a value without a name.
std::string GetVertexAttribString(VertexAttrib value);

// Turns every "{VertexAttrib...}" placeholder of a named attribute into its number.
std::string ReplaceVertexAttribNames(std::string source);

// Reads a shader file: the name as given when it exists, else under
// "data/common/shaders/"; the text up to its first NUL, placeholders replaced.
std::string ReadShaderFile(const std::string& name);

// "{:4}: {}" per line that ends with a line feed, for diagnostics.
std::string NumberSourceLines(const std::string& source);
