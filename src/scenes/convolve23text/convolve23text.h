// The caption layer of the vector-path production: two lines, each printed as a grey
// shadow with the coloured text standing off it by a sync-track offset.
#pragma once

#include <memory>

#include "scenes/scene.h"

class Text;
struct TextStyle;

class Convolve23Text final : public Scene {
 public:
  Convolve23Text();
  ~Convolve23Text() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

 private:
  std::unique_ptr<Text> _text;
};

// The style of one caption line. Text::PrintStyled draws its r, g, b first at (x, y) and
// its shadow colour at the offset, so the grey goes into the first colour and the text
// colour into the second: the coloured line then stands off its grey shadow.
TextStyle Convolve23LineStyle(float x, float y, float scale_x, float hue, float saturation,
                              float lightness, float alpha, float offset);
