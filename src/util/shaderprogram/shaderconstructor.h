// Assembles the GLSL text of one shader stage from ordered pieces (literal text or piece
// files) under a fixed banner, so that built-in and generated shaders share one layout.
#pragma once

#include <memory>
#include <string>
#include <vector>

enum ShaderPieceType : int {
  ShaderPieceVertexGlobals = 0,
  ShaderPieceVertexFunctions = 1,
  ShaderPieceVertexBody = 2,
  ShaderPieceGeometryGlobals = 3,
  ShaderPieceGeometryFunctions = 4,
  ShaderPieceGeometryBody = 5,
  ShaderPieceFragmentGlobals = 6,
  ShaderPieceFragmentFunctions = 7,
  ShaderPieceFragmentBody = 8,
  ShaderPieceMax = 9,
};

// Stages as Construct() takes them: the type of the stage's GLOBALS list.
enum ShaderStage : int { ShaderStageVertex = 0, ShaderStageGeometry = 3, ShaderStageFragment = 6 };

enum ShaderPieceOrigin : int { ShaderPieceOriginFile = 0, ShaderPieceOriginText = 1 };

struct ShaderPiece {
  ShaderPieceOrigin origin = ShaderPieceOriginText;
  std::string text;  // GLSL, or the full data path of a piece file

  // The GLSL text; piece files are read afresh on every call and lose their "//!" lines.
  std::string GetText() const;
};

// The lines of a piece file (split at line feeds, NUL bytes dropped, no fallback folder).
std::vector<std::string> ReadPieceFileLines(const std::string& file_name);

class ShaderConstructor {
 public:
  ShaderConstructor(std::string name, int version);

  const std::string& GetName() const { return _name; }
  int GetVersion() const { return _version; }

  void AddPiece(ShaderPieceType type, ShaderPieceOrigin origin, const std::string& text);
  void AddVertexGlobals(const std::string& text) { AddPiece(ShaderPieceVertexGlobals, ShaderPieceOriginText, text); }
  void AddVertexBody(const std::string& text) { AddPiece(ShaderPieceVertexBody, ShaderPieceOriginText, text); }
  void AddFragmentGlobals(const std::string& text) { AddPiece(ShaderPieceFragmentGlobals, ShaderPieceOriginText, text); }
  void AddFragmentBody(const std::string& text) { AddPiece(ShaderPieceFragmentBody, ShaderPieceOriginText, text); }
  void AddVertexGlobalsFile(const std::string& file) { AddPiece(ShaderPieceVertexGlobals, ShaderPieceOriginFile, file); }
  void AddFragmentGlobalsFile(const std::string& file) { AddPiece(ShaderPieceFragmentGlobals, ShaderPieceOriginFile, file); }

  // Throws std::runtime_error for ShaderPieceMax ("Can't use type MAX as actual type")
  // and for any other value outside 0..8 ("Logic error").
  std::vector<ShaderPiece>& GetPiecesFromType(int type);
  const std::vector<ShaderPiece>& GetPiecesFromType(int type) const;

  // The complete text of one stage (0 vertex, 3 geometry, 6 fragment); any other stage
  // is fatal ("Assert failed"). Placeholders are left for ShaderProgram to replace.
  std::string Construct(int stage) const;

 private:
  std::string _name;
  int _version;
  std::vector<ShaderPiece> _pieces[ShaderPieceMax];
};
