// The caption layer of the space-agency productions: a title and a subtitle from a fixed
// table, chosen, placed, sized, coloured and faded by sync tracks.
#pragma once

#include <memory>

#include "scenes/scene.h"

class Text;

class Gh22text final : public Scene {
 public:
  Gh22text();
  ~Gh22text() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

 private:
  std::unique_ptr<Text> _text;
};
