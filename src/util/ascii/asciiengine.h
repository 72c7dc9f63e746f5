// An 80 x 50 colour text screen: owners write characters and colour indices into three
// byte planes, and Render draws them through the built-in character chart into one
// 640 x 600 framebuffer shared by every engine, optionally showing it in a rectangle.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "util/fbo/fbo.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/texture/texture.h"

class AsciiEngine {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 50;
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 12;
  static constexpr int kWidth = kColumns * kCellWidth;  // 640
  static constexpr int kHeight = kRows * kCellHeight;   // 600
  enum Plane { kCharacter = 0, kForeground = 1, kBackground = 2 };

  // Needs a current GL context and the data-file service for the two shader files.
  AsciiEngine();
  ~AsciiEngine();
  AsciiEngine(const AsciiEngine&) = delete;
  AsciiEngine& operator=(const AsciiEngine&) = delete;

  // Draws the planes into the shared framebuffer; with `show` also draws that picture,
  // blended additively, into `_viewport` of the framebuffer bound at the call. Leaves
  // blending (GL_ONE, GL_ONE) and 2D texturing on, depth test and multisampling off.
  void Render(bool show);

 private:
  // Counts live engines and owns the process-wide framebuffer's lifetime. Declared first
  // so that an engine whose construction fails half-way is still uncounted.
  struct InstanceCount {
    InstanceCount();
    ~InstanceCount();
    InstanceCount(const InstanceCount&) = delete;
    InstanceCount& operator=(const InstanceCount&) = delete;
  };
  InstanceCount _count;

 public:
  Texture _chart;
  Texture _frame;
  std::shared_ptr<FBO> _target;
  std::unique_ptr<ShaderProgram> _shader;
  // [plane][row][column]; row 0 is the top row, column 0 the left one. Colour indices
  // are 0..15; the engine does no clipping.
  uint8_t _screen[3][kRows][kColumns];
  // x, y, width, height in pixels of the framebuffer bound when Render(true) runs.
  int32_t _viewport[4];
};

// Number of live engines.
int32_t AsciiEngineInstances();
// The framebuffer all engines render into; empty while no engine is alive.
std::shared_ptr<FBO> AsciiEngineFramebuffer();

// The character chart as compiled in: a complete PNG of 640 x 120 pixels.
const std::vector<unsigned char>& AsciiChartPng();

// The 80 x 50 texels of the frame texture, four bytes each (character, foreground,
// background, 0), bottom texture row first: screen row r is texture row 49 - r.
std::vector<unsigned char> PackAsciiFrame(
    const uint8_t (&screen)[3][AsciiEngine::kRows][AsciiEngine::kColumns]);

// Throws std::runtime_error(`message`) unless `texture` has GL storage of its recorded
// size and `internal_format` at level 0. Leaves the texture bound on the active unit.
void RequireTextureStorage(const Texture& texture, GLenum internal_format, const char* message);
