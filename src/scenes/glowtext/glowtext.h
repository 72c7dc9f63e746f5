// GlowText: the caption layer of the glowing-blobs production. The first line is printed
// off screen and added to the frame as letters filled with a material picture; the
// second line is printed into another buffer and added only as its glow, a soft light.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "scenes/scene.h"

class FBO;
class ShaderProgram;
class Text;
class Texture;

// A rectangle of pixels: x0, y0 inclusive, x1, y1 exclusive; empty when x1 <= x0 or
// y1 <= y0.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const PixelRect&) const = default;
};

// The pixels a line printed with Text::Print(x, y, x_scale) can touch in a viewport of
// width x height, from the font's box of the line (font pixels at its face size,
// lower-left and upper-right corners), widened by `margin` pixels on every side and held
// to the viewport. A box that is not finite gives the whole viewport.
PixelRect PrintedLineRect(const float lower[2], const float upper[2], float x, float y, float x_scale,
                          int width, int height, float margin);

// How far beyond a lit texel the glow program can add light, in pixels, for a buffer of
// `height` pixels: the disc's radius plus the reach of the filtered reads its taps make.
// 0 when the program adds nothing at all (no taps, no disc or no strength); infinity
// when the values are not finite.
float GlowReach(int samples, float scale, float intensity, int height);

class GlowText final : public Scene {
 public:
  GlowText();
  ~GlowText() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

  // Prints line `id` (1 or 2) of the current caption into the bound framebuffer; any
  // other id is fatal.
  void DrawCaption(int id);
  static std::unique_ptr<ShaderProgram> LoadShader();

  // Off for tests only: both passes then cover the whole viewport, as a reference for
  // the picture that the passes limited to the printed lines must reproduce.
  bool limit_to_lines = true;

 private:
  std::vector<std::unique_ptr<Text>> _texts;  // 0 filled, 1 outline
  std::shared_ptr<Texture> _material;
  std::unique_ptr<ShaderProgram> _text_shader;
  std::unique_ptr<ShaderProgram> _glow_shader;
  std::vector<std::unique_ptr<FBO>> _fbos;  // 0 line 1, 1 line 2
  // Where each line was printed this frame, in pixels of its buffer; empty when unknown.
  std::array<PixelRect, 2> _printed{};
};

// "textFont" truncated through the saturating conversion and held to the fonts there are.
int GlowTextFontIndex(float track, int font_count);
