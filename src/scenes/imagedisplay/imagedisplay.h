// ImageDisplay: one still picture, centred and as large as the frame allows while it
// keeps its proportions; the bars beside or above it are the cleared frame.
#pragma once

#include "scenes/scene.h"
#include "util/texture/texture.h"

// Where the picture lies in the unit square of the frame: x, y, width, height.
struct PictureRect {
  float x, y, w, h;
};
// picture_aspect and frame_aspect are width / height. A picture narrower than the frame
// fills its height (bars left and right); otherwise it fills the width.
PictureRect FitPicture(float picture_aspect, float frame_aspect);

class ImageDisplay : public Scene {
 public:
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override { Reshape2D(width, height); }

 private:
  Texture _picture;
};
