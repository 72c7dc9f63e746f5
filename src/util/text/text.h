// Captions, credits and labels: a TrueType font read through the data-file service and
// drawn by FTGL, placed in fractions of the viewport with glyphs scaled by the viewport
// width, so a caption keeps its place and proportions at every window size.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FTFont;

#if defined(__GNUC__)
#define OX_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define OX_PRINTF_FORMAT(format_index, first_arg)
#endif

enum TextFontType : int32_t { TextFontBuffer = 0, TextFontOutline = 1 };

// Colour and placement of Text::PrintStyled. The shadow copy is drawn only when
// shadowOffset (percent of the viewport height) is not 0.
struct TextStyle {
  float x = 0.0f;  // fraction of the viewport width
  float y = 0.0f;  // fraction of the viewport height
  float xScale = 1.0f;
  float shadowR = 0.0f, shadowG = 0.0f, shadowB = 0.0f;
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  float shadowOffset = 0.0f;
};

// printf formatting into a string that grows to fit, so no output is ever cut or
// written past a buffer.
std::string FormatPrintf(const char* format, ...) OX_PRINTF_FORMAT(1, 2);
std::string FormatPrintfV(const char* format, va_list args);

// Layout units: one unit is one pixel of a 1280-pixel-wide viewport.
float TextUnitScale(int32_t viewport_width);

// Where PrintLayout puts the first baseline above its y position, in layout units:
// valign 0 top of a box of box_units, 1 centred in it, 2 and 3 bottom. first_line and
// whole are the heights of the first line and of the wrapped text; newlines counts the
// text's line feeds. Any other valign is fatal.
float TextLayoutOffset(int32_t valign, float box_units, float line_spacing, float first_line,
                       float whole, int newlines);

class Text {
 public:
  // Reads the font with the data-file service; type 0 buffer font, 1 outline font; size
  // is the face size in pixels at resolution 72. Unknown types and unreadable fonts are
  // fatal.
  Text(const std::string& file, int32_t type, uint32_t size);
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // The viewport size that printing lays out with; nothing else changes.
  void Reshape(int32_t width, int32_t height);

  // Fixed-function state and the text shader for printing in viewport pixels.
  void SetGlState();
  // Builds on first use (shared by all fonts of a type) and binds the text shader.
  void UseShader();

  // The print calls need a Reshape first (fatal otherwise); a null format draws nothing.
  // Text read from files goes in as an argument ("%s"), never as the format.
  void Print(float x, float y, float x_scale, const char* format, ...) OX_PRINTF_FORMAT(5, 6);
  // Wrapped at line_length (fraction of the viewport width) and aligned: halign 0 left,
  // 1 centre, 2 right, 3 justify; valign as TextLayoutOffset. box_height is a fraction
  // of the viewport height.
  void PrintLayout(float x, float y, float line_length, float box_height, float line_spacing,
                   int32_t halign, int32_t valign, const char* format, ...)
      OX_PRINTF_FORMAT(9, 10);
  // At the current matrices, with no positioning or scaling of its own.
  void PrintRaw(const char* format, ...) OX_PRINTF_FORMAT(2, 3);
  void PrintStyled(const TextStyle& style, const char* format, ...) OX_PRINTF_FORMAT(3, 4);

  // Owners may change the face size directly (FaceSize(size, 72)).
  FTFont* GetFont() const { return _font.get(); }
  int32_t GetType() const { return _type; }
  int32_t GetWidth() const { return _width; }
  int32_t GetHeight() const { return _height; }

 private:
  // Fatal before the first Reshape; unbinds the 2D textures of units 0 to 7.
  void BeginPrint() const;
  void Render(const std::string& text) const;
  void PrintAt(float x, float y, float x_scale, const std::string& text) const;

  int32_t _type;
  int32_t _width = -1;
  int32_t _height = -1;
  // Declared before the font so that it is destroyed after it: FTGL reads the face
  // from these bytes for as long as the font lives.
  std::vector<unsigned char> _fontBytes;
  std::unique_ptr<FTFont> _font;
};
