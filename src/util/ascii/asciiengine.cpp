#include "util/ascii/asciiengine.h"

#include <cstring>
#include <stdexcept>

#include "util/easydraw/easydraw.h"
#include "util/log.h"
#include "util/shaderprogram/default_shaders.h"

// Made at build time from a console font (tools/asciichart).
extern const unsigned char kAsciiChartPng[];
extern const std::size_t kAsciiChartPngSize;

namespace {

// Constant-initialised arrays are in place before any dynamic initialisation, so this
// copy is safe at static-initialisation time.
const std::vector<unsigned char> g_chart_png(kAsciiChartPng, kAsciiChartPng + kAsciiChartPngSize);

int32_t g_instances = 0;

// An engine that outlives the GL context (one kept in a static until exit) must not take
// the framebuffer's GL names down with it when the statics are destroyed, so the slot
// lets go of a still-held framebuffer instead of deleting it.
struct FramebufferSlot {
  std::unique_ptr<std::shared_ptr<FBO>> fbo = std::make_unique<std::shared_ptr<FBO>>();
  ~FramebufferSlot() {
    if (*fbo) static_cast<void>(fbo.release());
  }
};

std::shared_ptr<FBO>& SharedFramebuffer() {
  static FramebufferSlot slot;
  return *slot.fbo;
}

}  // namespace

const std::vector<unsigned char>& AsciiChartPng() { return g_chart_png; }

int32_t AsciiEngineInstances() { return g_instances; }

std::shared_ptr<FBO> AsciiEngineFramebuffer() { return SharedFramebuffer(); }

std::vector<unsigned char> PackAsciiFrame(
    const uint8_t (&screen)[3][AsciiEngine::kRows][AsciiEngine::kColumns]) {
  constexpr int kRows = AsciiEngine::kRows, kColumns = AsciiEngine::kColumns;
  std::vector<unsigned char> texels(static_cast<size_t>(kRows) * kColumns * 4);
  for (int r = 0; r < kRows; ++r) {
    // Texture rows count from the bottom, screen rows from the top.
    unsigned char* row = &texels[static_cast<size_t>(kRows - 1 - r) * kColumns * 4];
    for (int c = 0; c < kColumns; ++c) {
      row[c * 4 + 0] = screen[AsciiEngine::kCharacter][r][c];
      row[c * 4 + 1] = screen[AsciiEngine::kForeground][r][c];
      row[c * 4 + 2] = screen[AsciiEngine::kBackground][r][c];
      row[c * 4 + 3] = 0;
    }
  }
  return texels;
}

void RequireTextureStorage(const Texture& texture, GLenum internal_format, const char* message) {
  if (texture.id == 0 || texture._tex_target != GL_TEXTURE_2D) throw std::runtime_error(message);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  GLint width = 0, height = 0, format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  if (width != static_cast<GLint>(texture.width) || height != static_cast<GLint>(texture.height) ||
      width == 0 || height == 0 || format != static_cast<GLint>(internal_format)) {
    throw std::runtime_error(message);
  }
}

AsciiEngine::InstanceCount::InstanceCount() { ++g_instances; }

AsciiEngine::InstanceCount::~InstanceCount() {
  --g_instances;
  if (g_instances < 0) OX_EXITF("Negative ascii_engine_instances: {}", g_instances);
  // The engine's own reference is already gone, so with the last engine this deletes the
  // framebuffer; a later engine makes a fresh one.
  if (g_instances == 0) SharedFramebuffer().reset();
}

AsciiEngine::AsciiEngine() {
  // load_from_memory ends the process itself when the PNG does not decode.
  _chart.load_from_memory("asciichart.png", AsciiChartPng(), false, false, GL_NEAREST, GL_NEAREST);
  RequireTextureStorage(_chart, GL_RGBA8, "Failed to load ASCII chart texture!");

  _frame.name = "ascii_frame";
  _frame.width = kColumns;
  _frame.height = kRows;
  _frame.internalFormat = GL_RGBA8UI;
  _frame.format = GL_RGBA_INTEGER;
  _frame.bpp = 32;
  _frame.mipmaps = false;
  _frame._wrap_mode = GL_CLAMP_TO_EDGE;
  _frame.min_filter = GL_NEAREST;
  _frame.mag_filter = GL_NEAREST;
  _frame.create();
  // Uploads into a texture without storage fail silently, so a missing one must show here.
  RequireTextureStorage(_frame, GL_RGBA8UI, "Failed to create ASCII frame texture!");

  std::shared_ptr<FBO>& shared = SharedFramebuffer();
  if (!shared) shared = std::make_shared<FBO>(kWidth, kHeight, 1, 0);
  _target = shared;

  std::memset(_screen, 0, sizeof _screen);
  _viewport[0] = _viewport[1] = _viewport[2] = _viewport[3] = 1;

  _shader = std::make_unique<ShaderProgram>("data/util/ascii/asciiengine.vert",
                                            "data/util/ascii/asciiengine.frag");
}

AsciiEngine::~AsciiEngine() = default;

void AsciiEngine::Render(bool show) {
  _target->bind(true);  // clears with whatever clear colour is current

  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_MULTISAMPLE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glViewport(0, 0, kWidth, kHeight);

  _frame.update(PackAsciiFrame(_screen));

  _shader->Use();
  if (_shader->GetUniformLocation("ProjectionMatrix") >= 0) {
    _shader->SetUniformMat4("ProjectionMatrix", UnitSquareProjection().data());
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, _chart.id);
  _shader->SetUniformInt("Texture", 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, _frame.id);
  _shader->SetUniformInt("u_AsciiFrame", 1);

  DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);

  // An integer texture left on unit 1 would turn a later float sampler there undefined.
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);

  _target->unbind();  // also rebuilds the picture's mipmaps

  if (show) {
    use_texture_default_shader();
    glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    _target->bind_texture(0);
    DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
    glPopAttrib();
  }
}
