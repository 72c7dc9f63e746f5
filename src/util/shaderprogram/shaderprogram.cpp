/*
 * Compiles and links OpenGL programs from shader files or from a ShaderConstructor, and sets
 * uniforms on them. Each constructor records the sources' origin and stage type, then calls Load.
 * Load dispatches on the type to a loader that gathers the stage texts, replaces placeholders such
 * as "{VertexAttribNormal}" with attribute numbers, and hands the texts to Build. Build creates,
 * compiles, links and detaches the stage objects and stores the program name in _program; a
 * compile or link failure is fatal once the driver log has been written out. When a failure leaves
 * by exception, the loaders put back the previous source texts before rethrowing.
 */
#include "util/shaderprogram/shaderprogram.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include <GL/glew.h>
#include <fmt/format.h>

#include "util/data/datafile.h"
#include "util/log.h"

namespace {

// Shader objects live only while a program is being built; this deletes them even when
// a fatal error leaves through an exception (as it does under the tests' handler).
class ShaderObject {
 public:
  // glCreateShader gives 0 when it cannot make an object, and that is fatal here rather than
  // passed on to the source and compile calls.
  explicit ShaderObject(GLenum type) : _name(glCreateShader(type)) {
    if (_name == 0) OX_EXITF("glCreateShader failed for shader type {:#x}", type);
  }
  // Build detaches the shader before this runs, so the object is freed at once rather than only
  // flagged for deletion while attached.
  ~ShaderObject() { glDeleteShader(_name); }
  ShaderObject(const ShaderObject&) = delete;
  ShaderObject& operator=(const ShaderObject&) = delete;
  GLuint name() const { return _name; }

 private:
  GLuint _name;
};

// Reads a shader's or program's info log; the driver's text ends at its first NUL.
template <typename GetIv, typename GetLog>
std::string InfoLog(GLuint object, GetIv get_iv, GetLog get_log) {
  // The reported length counts the terminating NUL, so 0 or 1 means there is no log text and
  // nothing is read.
  GLint length = 0;
  get_iv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return {};
  std::string log(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  get_log(object, length, &written, log.data());
  // Cutting at the first NUL drops the terminator and anything after it; for example, a reported
  // length of 12 leaves an 11-character log.
  const size_t nul = log.find('\0');
  if (nul != std::string::npos) log.resize(nul);
  return log;
}

// These are the attributes whose "{Name}" placeholders ReplaceVertexAttribNames rewrites to their
// numbers, in this order; VertexAttribMax has no placeholder.
constexpr VertexAttrib kPlaceholderOrder[] = {
    VertexAttribPosition,        VertexAttribNormal,          VertexAttribTexCoord1,
    VertexAttribTexCoord2,       VertexAttribTangent,         VertexAttribColor,
    VertexAttribInstancedBaseColor, VertexAttribInstancedEmissionColor, VertexAttribMatrix,
    VertexAttribNormalMatrix,    VertexAttribTargetPosition0, VertexAttribTargetPosition1,
    VertexAttribTargetPosition2, VertexAttribTargetPosition3, VertexAttribTargetPosition4,
    VertexAttribTargetPosition5, VertexAttribTargetPosition6, VertexAttribTargetPosition7,
    VertexAttribTargetNormal0,   VertexAttribTargetNormal1,   VertexAttribTargetNormal2,
    VertexAttribTargetNormal3,   VertexAttribTargetTangent0,  VertexAttribTargetTangent1,
    VertexAttribTargetTangent2,  VertexAttribTargetTangent3,
};

// A constructor recipe gets a geometry stage only when at least one of its three geometry lists
// holds a piece; otherwise the program is vertex and fragment only.
bool HasGeometryPieces(const ShaderConstructor& c) {
  return !c.GetPiecesFromType(ShaderPieceGeometryGlobals).empty() ||
         !c.GetPiecesFromType(ShaderPieceGeometryFunctions).empty() ||
         !c.GetPiecesFromType(ShaderPieceGeometryBody).empty();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

ShaderProgram::ShaderProgram(const std::string& vertex_file, const std::string& fragment_file) {
  // Empty names are fatal before any GL object exists. _name is set only after Load, so the
  // loading logs name the files themselves.
  if (vertex_file.empty() || fragment_file.empty()) OX_EXIT("Need to specify shader filenames!");
  _vertexFile = vertex_file;
  _fragmentFile = fragment_file;
  _origin = ShaderOriginFiles;
  _type = ShaderTypeVertexFragment;
  Load();
  _name = vertex_file + " / " + fragment_file;
}

ShaderProgram::ShaderProgram(const std::string& folder, const std::string& vertex_file,
                             const std::string& fragment_file) {
  if (vertex_file.empty() || fragment_file.empty()) OX_EXIT("Need to specify shader filenames!");
  // The folder is joined by plain concatenation and so needs its own trailing separator: "fx/"
  // with "glow.vert" gives "fx/glow.vert".
  _vertexFile = folder + vertex_file;
  _fragmentFile = folder + fragment_file;
  _origin = ShaderOriginFiles;
  _type = ShaderTypeVertexFragment;
  Load();
  _name = vertex_file + " / " + fragment_file;
}

ShaderProgram::ShaderProgram(const std::string& folder, const std::string& vertex_file,
                             const std::string& geometry_file, const std::string& fragment_file) {
  if (vertex_file.empty() || geometry_file.empty() || fragment_file.empty()) {
    OX_EXIT("Need to specify shader filenames!");
  }
  _vertexFile = folder + vertex_file;
  _geometryFile = folder + geometry_file;
  _fragmentFile = folder + fragment_file;
  _origin = ShaderOriginFiles;
  _type = ShaderTypeVertexGeometryFragment;
  Load();
  _name = vertex_file + " / " + fragment_file;
}

ShaderProgram::ShaderProgram(const std::shared_ptr<ShaderConstructor>& constructor) {
  // A null recipe is fatal. Otherwise the program shares ownership of the recipe, and Load calls
  // Construct on it once per stage.
  if (!constructor) OX_EXIT("Need to specify Shader Constructor!");
  _constructor = constructor;
  _origin = ShaderOriginConstructor;
  _type = HasGeometryPieces(*constructor) ? ShaderTypeVertexGeometryFragment
                                          : ShaderTypeVertexFragment;
  Load();
  _name = constructor->GetName();
}

ShaderProgram::~ShaderProgram() {
  if (_program > 0) glDeleteProgram(static_cast<GLuint>(_program));
}

// ---------------------------------------------------------------------------------------
// Loading and building

void ShaderProgram::Load() {
  // Each loader reads the sources that match the origin and then builds; a type that no loader
  // handles is fatal.
  switch (_type) {
    case ShaderTypeVertexFragment:
      LoadVertexFragment();
      break;
    case ShaderTypeCompute:
      LoadCompute();
      break;
    case ShaderTypeVertexGeometryFragment:
      LoadVertexGeometryFragment();
      break;
    default:
      OX_EXITF("Unsupported shader type {}", static_cast<int>(_type));
  }
}

void ShaderProgram::LoadVertexFragment() {
  // The sources are saved first, so a failure in reading, constructing or building that leaves by
  // exception puts back the texts held before this call and rethrows unchanged.
  const std::string saved_vertex = _vertexSource, saved_fragment = _fragmentSource;
  try {
    if (_origin == ShaderOriginConstructor) {
      LogVerbose("  Compiling and linking constructor GLSL: {}", _constructor->GetName());
      // Construct leaves placeholders in its text, so they are replaced here; file sources have
      // theirs replaced inside ReadShaderFile.
      _vertexSource = ReplaceVertexAttribNames(_constructor->Construct(ShaderStageVertex));
      _fragmentSource = ReplaceVertexAttribNames(_constructor->Construct(ShaderStageFragment));
    } else if (_origin == ShaderOriginFiles) {
      _vertexSource = ReadShaderFile(_vertexFile);
      _fragmentSource = ReadShaderFile(_fragmentFile);
      LogVerbose("  Compiling and linking GLSL files: {}, {}", _vertexFile, _fragmentFile);
    } else {
      OX_EXIT("Unsupported shader origin!");
    }
    // Build receives pointers to the members, so the texts it compiles and logs are the ones just
    // stored.
    Build({{GL_VERTEX_SHADER, &_vertexSource}, {GL_FRAGMENT_SHADER, &_fragmentSource}});
  } catch (...) {
    _vertexSource = saved_vertex;
    _fragmentSource = saved_fragment;
    throw;
  }
}

void ShaderProgram::LoadVertexGeometryFragment() {
  const std::string saved_vertex = _vertexSource, saved_geometry = _geometrySource,
                    saved_fragment = _fragmentSource;
  try {
    if (_origin == ShaderOriginConstructor) {
      LogVerbose("  Compiling and linking constructor GLSL: {}", _constructor->GetName());
      _vertexSource = ReplaceVertexAttribNames(_constructor->Construct(ShaderStageVertex));
      _geometrySource = ReplaceVertexAttribNames(_constructor->Construct(ShaderStageGeometry));
      _fragmentSource = ReplaceVertexAttribNames(_constructor->Construct(ShaderStageFragment));
    } else if (_origin == ShaderOriginFiles) {
      _vertexSource = ReadShaderFile(_vertexFile);
      _geometrySource = ReadShaderFile(_geometryFile);
      _fragmentSource = ReadShaderFile(_fragmentFile);
      LogVerbose("  Compiling and linking GLSL files: {}, {}, {}", _vertexFile, _geometryFile,
                 _fragmentFile);
    } else {
      OX_EXIT("Unsupported shader origin!");
    }
    Build({{GL_VERTEX_SHADER, &_vertexSource},
           {GL_GEOMETRY_SHADER, &_geometrySource},
           {GL_FRAGMENT_SHADER, &_fragmentSource}});
  } catch (...) {
    _vertexSource = saved_vertex;
    _geometrySource = saved_geometry;
    _fragmentSource = saved_fragment;
    throw;
  }
}

void ShaderProgram::LoadCompute() {
  const std::string saved_compute = _computeSource;
  try {
    if (_origin == ShaderOriginFiles) {
      _computeSource = ReadShaderFile(_computeFile);
      LogVerbose("  Compiling and linking GLSL compute file: {}", _computeFile);
    } else if (_origin == ShaderOriginConstructor) {
      // Compute programs come only from files, and a constructor origin is fatal.
      OX_EXIT("ShaderConstructor not supported for compute shaders yet");
    } else {
      OX_EXIT("Unsupported shader origin!");
    }
    Build({{GL_COMPUTE_SHADER, &_computeSource}});
  } catch (...) {
    _computeSource = saved_compute;
    throw;
  }
}

void ShaderProgram::Build(const std::vector<std::pair<unsigned, const std::string*>>& stages) {
  // All shader objects are made before any source is set. If a later step leaves by exception, the
  // unique_ptr owners delete the objects already made.
  std::vector<std::unique_ptr<ShaderObject>> shaders;
  for (const auto& stage : stages) shaders.push_back(std::make_unique<ShaderObject>(stage.first));
  for (size_t i = 0; i < stages.size(); ++i) {
    const char* text = stages[i].second->c_str();
    glShaderSource(shaders[i]->name(), 1, &text, nullptr);
  }
  // Stages compile in the given order, so the first failing stage is the one reported and the
  // stages after it are never compiled.
  for (size_t i = 0; i < stages.size(); ++i) {
    CompileShader(shaders[i]->name(), StageLabel(stages[i].first), *stages[i].second);
  }
  std::vector<unsigned> names;
  for (const auto& s : shaders) names.push_back(s->name());
  _program = LinkProgram(names);
  // Detaching after the link lets the shader objects be freed when `shaders` is destroyed; the
  // linked program keeps its executable code without them.
  for (unsigned name : names) glDetachShader(static_cast<GLuint>(_program), name);
  // The shader objects are deleted as `shaders` goes, in creation order.
}

// Gives the file name used to label a stage in messages; any type other than vertex, geometry or
// fragment is labelled with the compute file.
const std::string& ShaderProgram::StageLabel(unsigned stage_type) const {
  switch (stage_type) {
    case GL_VERTEX_SHADER:
      return _vertexFile;
    case GL_GEOMETRY_SHADER:
      return _geometryFile;
    case GL_FRAGMENT_SHADER:
      return _fragmentFile;
    default:
      return _computeFile;
  }
}

void ShaderProgram::CompileShader(unsigned shader, const std::string& label,
                                  const std::string& source) const {
  glCompileShader(shader);
  // The status decides, never the log: drivers may fail with an empty log and succeed
  // with warnings.
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  std::string log = InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
  // On failure the numbered source goes only to the verbose log, and the fatal message carries
  // just the label and the driver's text.
  if (status != GL_TRUE) {
    if (log.empty()) log = "(the driver gave no log)\n";
    LogVerbose("Shader compilation failed ({}), log:\n{}--- Shader source:\n{}", label, log,
               NumberSourceLines(source));
    OX_EXITF("Shader compilation failed ({}), log:\n{}", label, log);
  }
  // A successful compile with a non-empty log still counts as success; its log and numbered source
  // are logged as warnings.
  if (!log.empty()) {
    LogVerbose("Shader compiled with warnings ({}), log:\n{}", label, log);
    LogVerbose("--- Shader source:\n{}", NumberSourceLines(source));
  }
}

int ShaderProgram::LinkProgram(const std::vector<unsigned>& shaders) const {
  const GLuint program = glCreateProgram();
  // A zero name means no program object could be made, which is fatal before anything is attached.
  if (program == 0) OX_EXIT("glCreateProgram failed");
  for (unsigned shader : shaders) glAttachShader(program, shader);
  glLinkProgram(program);

  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  std::string log = InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
  if (status != GL_TRUE) {
    if (log.empty()) log = "(the driver gave no log)\n";
    // The failed program is deleted before the fatal exit, so it is not left behind when the exit
    // leaves by exception.
    glDeleteProgram(program);
    LogVerbose("Shader linking failed, log: {}", log);
    OX_EXITF("Shader linking failed, log:\n{}", log);
  }
  if (!log.empty()) {
    // Link warnings name every stage file of the program's type and dump every stage source, since
    // the log may refer to any of them.
    switch (_type) {
      case ShaderTypeCompute:
        LogVerbose("[{}] {}", _computeFile, log);
        LogVerbose("--- Comp shader source:\n{}", NumberSourceLines(_computeSource));
        break;
      case ShaderTypeVertexGeometryFragment:
        LogVerbose("[{} + {} + {}] {}", _vertexFile, _geometryFile, _fragmentFile, log);
        LogVerbose("--- Vert shader source:\n{}", NumberSourceLines(_vertexSource));
        LogVerbose("--- Geom shader source:\n{}", NumberSourceLines(_geometrySource));
        LogVerbose("--- Frag shader source:\n{}", NumberSourceLines(_fragmentSource));
        break;
      default:
        LogVerbose("[{} + {}] {}", _vertexFile, _fragmentFile, log);
        LogVerbose("--- Vert shader source:\n{}", NumberSourceLines(_vertexSource));
        LogVerbose("--- Frag shader source:\n{}", NumberSourceLines(_fragmentSource));
        break;
    }
  }
  return static_cast<int>(program);
}

// ---------------------------------------------------------------------------------------
// Use and uniforms

void ShaderProgram::Use() const { glUseProgram(static_cast<GLuint>(_program)); }

// Gives -1 for a name that is not an active uniform, for example one the linker removed because no
// stage reads it; every setter below skips -1.
int ShaderProgram::GetUniformLocation(const std::string& name) const {
  return glGetUniformLocation(static_cast<GLuint>(_program), name.c_str());
}

// Like every setter here, this writes to whatever program is currently bound, so Use must be
// called on this program first.
void ShaderProgram::SetUniformInt(const std::string& name, int value) const {
  const int location = GetUniformLocation(name);
  if (location >= 0) glUniform1i(location, value);
}

void ShaderProgram::SetUniformFloat(const std::string& name, float value) const {
  const int location = GetUniformLocation(name);
  if (location >= 0) glUniform1f(location, value);
}

void ShaderProgram::SetUniformVec2(const std::string& name, float x, float y) const {
  const int location = GetUniformLocation(name);
  if (location >= 0) glUniform2f(location, x, y);
}

void ShaderProgram::SetUniformVec3(const std::string& name, float x, float y, float z) const {
  const int location = GetUniformLocation(name);
  if (location >= 0) glUniform3f(location, x, y, z);
}

void ShaderProgram::SetUniformVec3(const std::string& name, const glm::vec3& v) const {
  SetUniformVec3(name, v.x, v.y, v.z);
}

void ShaderProgram::SetUniformVec4(const std::string& name, float x, float y, float z,
                                   float w) const {
  const int location = GetUniformLocation(name);
  if (location >= 0) glUniform4f(location, x, y, z, w);
}

void ShaderProgram::SetUniformVec4(const std::string& name, const glm::vec4& v) const {
  SetUniformVec4(name, v.x, v.y, v.z, v.w);
}

void ShaderProgram::SetUniformMat4(const std::string& name, const float* matrix) const {
  // A null matrix is fatal rather than handed to GL; the 16 floats are read in column-major order,
  // untransposed.
  if (matrix == nullptr) OX_EXITF("SetUniformMat4 of \"{}\" without a matrix", name);
  const int location = GetUniformLocation(name);
  if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

void ShaderProgram::SetUniformMat4Array(const std::string& name,
                                        const std::vector<glm::mat4>& matrices) const {
  // Each element is looked up by its own name, such as "Bones[2]". The loop stops at the first
  // name with no location, so matrices beyond the uniform's declared length are ignored.
  for (size_t i = 0; i < matrices.size(); ++i) {
    const int location = GetUniformLocation(name + "[" + std::to_string(i) + "]");
    if (location < 0) return;
    // glm stores a matrix column by column, so the first element's address gives the layout that
    // GL_FALSE expects.
    glUniformMatrix4fv(location, 1, GL_FALSE, &matrices[i][0][0]);
  }
}

void ShaderProgram::DumpSources(const std::string& message) const {
  if (!message.empty()) LogVerbose("{}", message);
  if (_origin == ShaderOriginConstructor) {
    LogVerbose("Shader from {}", fmt::format("constructor \"{}\"", _name));
  } else {
    LogVerbose("Shader from {}", fmt::format("files \"{}\"", _name));
  }
  // Prints all four source slots whatever the program's type.
  LogVerbose("--- Compute");
  LogVerbose("{}", NumberSourceLines(_computeSource));
  LogVerbose("--- Vertex");
  LogVerbose("{}", NumberSourceLines(_vertexSource));
  LogVerbose("--- Geometry");
  LogVerbose("{}", NumberSourceLines(_geometrySource));
  LogVerbose("--- Fragment");
  LogVerbose("{}", NumberSourceLines(_fragmentSource));
}

// ---------------------------------------------------------------------------------------
// Source text

std::string GetVertexAttribString(VertexAttrib value) {
  // Gives the enumerator's own spelling, which is the text that appears between the braces of a
  // placeholder.
  switch (value) {
    case VertexAttribPosition: return "VertexAttribPosition";
    case VertexAttribNormal: return "VertexAttribNormal";
    case VertexAttribTexCoord1: return "VertexAttribTexCoord1";
    case VertexAttribTangent: return "VertexAttribTangent";
    case VertexAttribColor: return "VertexAttribColor";
    case VertexAttribInstancedBaseColor: return "VertexAttribInstancedBaseColor";
    case VertexAttribInstancedEmissionColor: return "VertexAttribInstancedEmissionColor";
    case VertexAttribTexCoord2: return "VertexAttribTexCoord2";
    case VertexAttribMatrix: return "VertexAttribMatrix";
    case VertexAttribNormalMatrix: return "VertexAttribNormalMatrix";
    case VertexAttribTargetPosition0: return "VertexAttribTargetPosition0";
    case VertexAttribTargetPosition1: return "VertexAttribTargetPosition1";
    case VertexAttribTargetPosition2: return "VertexAttribTargetPosition2";
    case VertexAttribTargetPosition3: return "VertexAttribTargetPosition3";
    case VertexAttribTargetPosition4: return "VertexAttribTargetPosition4";
    case VertexAttribTargetPosition5: return "VertexAttribTargetPosition5";
    case VertexAttribTargetPosition6: return "VertexAttribTargetPosition6";
    case VertexAttribTargetPosition7: return "VertexAttribTargetPosition7";
    case VertexAttribTargetNormal0: return "VertexAttribTargetNormal0";
    case VertexAttribTargetNormal1: return "VertexAttribTargetNormal1";
    case VertexAttribTargetNormal2: return "VertexAttribTargetNormal2";
    case VertexAttribTargetNormal3: return "VertexAttribTargetNormal3";
    case VertexAttribTargetTangent0: return "VertexAttribTargetTangent0";
    case VertexAttribTargetTangent1: return "VertexAttribTargetTangent1";
    case VertexAttribTargetTangent2: return "VertexAttribTargetTangent2";
    case VertexAttribTargetTangent3: return "VertexAttribTargetTangent3";
    case VertexAttribMax: break;
  }
  // Reached for VertexAttribMax and for any value that is not an enumerator.
  throw std::runtime_error("Unhandled vertex attribute in GetVertexAttribString()");
}

std::string ReplaceVertexAttribNames(std::string source) {
  for (VertexAttrib attrib : kPlaceholderOrder) {
    // The doubled braces in the format string are literal braces, so the placeholder reads, for
    // example, "{VertexAttribNormal}".
    const std::string placeholder = fmt::format("{{{}}}", GetVertexAttribString(attrib));
    const std::string number = std::to_string(static_cast<int>(attrib));
    size_t pos = 0;
    // Searching resumes after the inserted number, so replaced text is never scanned again, and
    // every occurrence of the placeholder gets the same number.
    while ((pos = source.find(placeholder, pos)) != std::string::npos) {
      source.replace(pos, placeholder.size(), number);
      pos += number.size();
    }
  }
  return source;
}

std::string ReadShaderFile(const std::string& name) {
  // A name that does not exist as given is looked up under the shared shader folder; "blur.frag"
  // becomes "data/common/shaders/blur.frag".
  const std::string path = FileExists(name) ? name : "data/common/shaders/" + name;
  const std::vector<unsigned char> bytes = LoadFile(path, "rt", true);
  std::string text(bytes.begin(), bytes.end());
  // Text after the first NUL byte is dropped before placeholders are replaced.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return ReplaceVertexAttribNames(std::move(text));
}

// Each source line, up to and including its line feed, is prefixed with its number right-aligned
// in four columns; "a\nb\n" gives "   1: a\n   2: b\n".
std::string NumberSourceLines(const std::string& source) {
  std::string out;
  size_t start = 0;
  int number = 1;
  for (size_t end = source.find('\n'); end != std::string::npos;
       start = end + 1, end = source.find('\n', start), ++number) {
    out += fmt::format("{:4}: {}", number, std::string_view(source).substr(start, end - start + 1));
  }
  return out;
}
