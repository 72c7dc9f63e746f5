/*
 * Draws text through FTGL with the fixed-function matrices. Callers must call Reshape before
 * printing, then SetGlState to bind the shared text shader and set a pixel-space projection, then
 * call the Print functions. Print, PrintRaw and PrintStyled format with FormatPrintfV and draw one
 * string. PrintLayout also measures the text to place its first baseline. Before every draw, the
 * 2D textures of units 0-7 are unbound.
 */
#include "util/text/text.h"

#include <GL/glew.h>

#include <FTGL/ftgl.h>

#include <cstdio>
#include <memory>

#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/log.h"
#include "util/shaderprogram/shaderconstructor.h"
#include "util/shaderprogram/shaderprogram.h"

namespace {

// Layout units are pixels of a 1280-wide viewport, so a 1920-wide viewport scales glyphs by 1.5.
constexpr float kLayoutWidth = 1280.0f;
constexpr int kClearedTextureUnits = 8;

// Both programs use GLSL 120 built-ins: the vertex stage passes the texture coordinate and colour
// through and applies ftransform. The outline font's fragment stage outputs only the vertex
// colour.
std::unique_ptr<ShaderProgram> MakeTextProgram(int32_t type) {
  auto constructor =
      std::make_shared<ShaderConstructor>(type == TextFontBuffer ? "TextBuffer" : "TextOutline", 120);
  constructor->AddVertexBody("\tgl_TexCoord[0] = gl_MultiTexCoord0;");
  constructor->AddVertexBody("\tgl_Position = ftransform();");
  constructor->AddVertexBody("\tgl_FrontColor = gl_Color;");
  if (type == TextFontBuffer) {
    // The buffer font keeps its glyphs as alpha in the texture it binds on unit 0,
    // which the unset sampler reads.
    constructor->AddFragmentGlobals("uniform sampler2D tex;");
    constructor->AddFragmentBody(
        "\tgl_FragColor = texture2D( tex, gl_TexCoord[0].st ).a * gl_Color;");
  } else {
    constructor->AddFragmentBody("\tgl_FragColor = gl_Color;");
  }
  return std::make_unique<ShaderProgram>(constructor);
}

// FTGL's buffer font renders and caches the whole remaining string even when the caller
// limits the length, so a layout, which renders a line at a time, draws the rest of the
// text after every line. Handing it exactly the characters asked for avoids that.
class BufferFont final : public FTBufferFont {
 public:
  using FTBufferFont::FTBufferFont;
  using FTBufferFont::Render;
  FTPoint Render(const char* string, const int len, FTPoint position, FTPoint spacing,
                 int render_mode) override {
    // A negative length already means the whole string, so there is nothing to trim.
    if (len < 0) return FTBufferFont::Render(string, len, position, spacing, render_mode);
    const std::string part(string, Utf8Prefix(string, len));
    return FTBufferFont::Render(part.c_str(), -1, position, spacing, render_mode);
  }

 private:
  // FTGL counts characters (code points of the UTF-8 text); the copy needs bytes.
  static size_t Utf8Prefix(const char* text, int characters) {
    size_t bytes = 0;
    // The loop stops at the first byte of character number `characters`, or at the NUL. For "aé b"
    // with 2, the bytes are 61 C3 A9 20, and it breaks at offset 3, keeping "aé". With 0 it
    // returns 0.
    for (int seen = 0; text[bytes] != '\0'; ++bytes) {
      const bool starts_character = (static_cast<unsigned char>(text[bytes]) & 0xC0) != 0x80;
      if (starts_character && seen++ == characters) break;
    }
    return bytes;
  }
};

}  // namespace

std::string FormatPrintfV(const char* format, va_list args) {
  // vsnprintf consumes a va_list, so the measuring pass works on a copy and args stays usable for
  // the real write.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // An encoding error (negative) and empty output both give an empty string.
  if (length <= 0) return {};
  // The extra byte holds vsnprintf's NUL; the resize afterwards drops it.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string FormatPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatPrintfV(format, args);
  va_end(args);
  return text;
}

float TextUnitScale(int32_t viewport_width) {
  return static_cast<float>(viewport_width) / kLayoutWidth;
}

float TextLayoutOffset(int32_t valign, float box_units, float line_spacing, float first_line,
                       float whole, int newlines) {
  // Line feeds after the first widen the block by half a spaced line each.
  const float extra =
      newlines >= 1 ? first_line * line_spacing * static_cast<float>(newlines - 1) * 0.5f : 0.0f;
  const float block = whole + extra;
  switch (valign) {
    case 0:
      return box_units - first_line;
    case 1:
      return (box_units - block) * 0.5f + block - first_line;
    case 2:
    case 3:
      return block - first_line;
    default:
      OX_EXIT("Unrecognized Y alignment of text!");
  }
}

Text::Text(const std::string& file, int32_t type, uint32_t size) : _type(type) {
  // The font is created from these bytes in memory, so they must be loaded before the font is
  // built.
  _fontBytes = LoadFile(file, "rb", true);
  switch (type) {
    case TextFontBuffer:
      _font = std::make_unique<BufferFont>(_fontBytes.data(), _fontBytes.size());
      break;
    case TextFontOutline:
      _font = std::make_unique<FTOutlineFont>(_fontBytes.data(), _fontBytes.size());
      break;
    default:
      OX_EXITF("Unknown font type {}", type);
  }
  // This is checked before CharMap and FaceSize, so a bad file never reaches them.
  if (_font->Error() != 0) OX_EXITF("Failed to create font from {}", file);
  _font->CharMap(ft_encoding_unicode);
  _font->FaceSize(size, 72);
  _font->Outset(1.0f);
}

Text::~Text() = default;

void Text::Reshape(int32_t width, int32_t height) {
  _width = width;
  _height = height;
}

void Text::UseShader() {
  // These are function-local statics, so every Text of a type uses one program. It is made by the
  // lambda on the first call only.
  static SharedGLObject<ShaderProgram> buffer_program;
  static SharedGLObject<ShaderProgram> outline_program;
  switch (_type) {
    case TextFontBuffer:
      buffer_program.Get([] { return MakeTextProgram(TextFontBuffer); }).Use();
      break;
    case TextFontOutline:
      outline_program.Get([] { return MakeTextProgram(TextFontOutline); }).Use();
      break;
    default:
      OX_EXIT("Invalid font type");
  }
}

void Text::SetGlState() {
  if (_width < 1 || _height < 1) {
    OX_EXIT("Can't set gl state before calling Text::Reshape() at least once!");
  }
  UseShader();
  glViewport(0, 0, _width, _height);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit per pixel with the origin at the bottom left; PrintAt's fractions of _width and
  // _height rely on this.
  glOrtho(0.0, _width, 0.0, _height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // Alpha test, depth test, clip planes 0-3, scissor and line or point polygon mode from earlier
  // passes could otherwise hide or thin the glyphs.
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  for (int plane = 0; plane < 4; ++plane) glDisable(GL_CLIP_PLANE0 + plane);
  glDisable(GL_SCISSOR_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void Text::BeginPrint() const {
  if (_width < 1 || _height < 1) {
    OX_EXIT("Can't print before calling Text::Reshape() at least once!");
  }
}

void Text::Render(const std::string& text) const {
  // A texture left bound by an earlier draw on another unit would otherwise be sampled
  // or blended into the glyphs.
  for (int unit = kClearedTextureUnits - 1; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  _font->Render(text.c_str(), -1, FTPoint(), FTPoint(), FTGL::RENDER_ALL);
}

void Text::PrintAt(float x, float y, float x_scale, const std::string& text) const {
  // The projection is in pixels, so x=0.5 on a 1280-wide viewport moves 640 pixels. The glyphs are
  // scaled by u, and x_scale stretches only horizontally.
  const float u = TextUnitScale(_width);
  glMatrixMode(GL_MODELVIEW);
  // The push and pop leave the caller's modelview matrix as it was.
  glPushMatrix();
  glTranslatef(x * static_cast<float>(_width), y * static_cast<float>(_height), 0.0f);
  glScalef(x_scale * u, u, u);
  Render(text);
  glPopMatrix();
}

void Text::Print(float x, float y, float x_scale, const char* format, ...) {
  // The Reshape check runs even for a null format.
  BeginPrint();
  if (!format) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatPrintfV(format, args);
  va_end(args);
  PrintAt(x, y, x_scale, text);
}

void Text::PrintRaw(const char* format, ...) {
  BeginPrint();
  if (!format) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatPrintfV(format, args);
  va_end(args);
  Render(text);
}

void Text::PrintStyled(const TextStyle& style, const char* format, ...) {
  BeginPrint();
  if (!format) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatPrintfV(format, args);
  va_end(args);

  // The current GL colour is left at the last colour drawn, and later prints without their own
  // glColor inherit it.
  glColor4f(style.r, style.g, style.b, style.a);
  PrintAt(style.x, style.y, style.xScale, text);
  if (style.shadowOffset != 0.0f) {
    // Shifted right and up by the same number of pixels, a fraction of the height.
    const float d = style.shadowOffset * 0.01f;
    const float h = static_cast<float>(_height);
    glColor4f(style.shadowR, style.shadowG, style.shadowB, style.a);
    // The x shift is h*d pixels expressed as a width fraction, so both axes move by the same
    // number of pixels. At 1280x720 with offset 0.5, that is 3.6 pixels each way. The shadow keeps
    // the main alpha.
    PrintAt(style.x + h * d / static_cast<float>(_width), style.y + d, style.xScale, text);
  }
}

void Text::PrintLayout(float x, float y, float line_length, float box_height, float line_spacing,
                       int32_t halign, int32_t valign, const char* format, ...) {
  BeginPrint();
  if (!format) return;
  // The alignment is cast straight to FTGL::TextAlignment below, so values outside its range are
  // rejected here.
  if (halign < FTGL::ALIGN_LEFT || halign > FTGL::ALIGN_JUSTIFY) {
    OX_EXIT("Unrecognized X alignment of text!");
  }
  va_list args;
  va_start(args, format);
  const std::string text = FormatPrintfV(format, args);
  va_end(args);

  int newlines = 0;
  for (char c : text) newlines += c == '\n' ? 1 : 0;
  // With no line feed, find returns npos and the first line is the whole text.
  const std::string first_line = text.substr(0, text.find('\n'));

  const float u = TextUnitScale(_width);
  // The viewport height in layout units: 720 at 1280x720, and 540 at 1920x1080.
  const float units_high = static_cast<float>(_height) * kLayoutWidth / static_cast<float>(_width);

  FTSimpleLayout layout;
  layout.SetAlignment(static_cast<FTGL::TextAlignment>(halign));
  layout.SetFont(_font.get());
  layout.SetLineSpacing(line_spacing);
  // Wide enough that the first line never wraps while it is measured.
  layout.SetLineLength(static_cast<float>(_width) * 100.0f);
  const FTBBox first_box = layout.BBox(first_line.c_str());
  const float first_height = first_box.Upper().Yf() - first_box.Lower().Yf();
  // The real wrap width is in layout units; 0.5 wraps at 640.
  layout.SetLineLength(kLayoutWidth * line_length);
  const FTBBox whole_box = layout.BBox(text.c_str());
  const float whole_height = whole_box.Upper().Yf() - whole_box.Lower().Yf();

  const float offset = TextLayoutOffset(valign, units_high * box_height, line_spacing,
                                        first_height, whole_height, newlines);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The scale comes before the translate, so the translation is in layout units and is multiplied
  // by u as well.
  glScalef(u, u, u);
  glTranslatef(kLayoutWidth * x, units_high * y + offset, 0.0f);
  // Same texture unbinding as Render, because the layout draws through FTGL directly rather than
  // through Render.
  for (int unit = kClearedTextureUnits - 1; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  layout.Render(text.c_str(), -1, FTPoint(), FTGL::RENDER_ALL);
  glPopMatrix();
}
