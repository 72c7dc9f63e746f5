// GlowText: the caption layer of the glowing-blobs production. The first line is printed
// off screen and added to the frame as letters filled with a material picture; the
// second line is printed into another buffer and added only as its glow, a soft light.
#pragma once

#include <memory>
#include <vector>

#include "scenes/scene.h"

class FBO;
class ShaderProgram;
class Text;
class Texture;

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

 private:
  std::vector<std::unique_ptr<Text>> _texts;  // 0 filled, 1 outline
  std::shared_ptr<Texture> _material;
  std::unique_ptr<ShaderProgram> _text_shader;
  std::unique_ptr<ShaderProgram> _glow_shader;
  std::vector<std::unique_ptr<FBO>> _fbos;  // 0 line 1, 1 line 2
};

// "textFont" truncated through the saturating conversion and held to the fonts there are.
int GlowTextFontIndex(float track, int font_count);
