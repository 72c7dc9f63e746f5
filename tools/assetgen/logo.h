// The production logo: a star system in a dark sky with the name set in a TrueType face.
#pragma once

#include <string>
#include <vector>

#include "raster.h"

namespace assetgen {

// Coverage of set text, one value in 0..1 per pixel.
class Mask {
 public:
  Mask(int width, int height) : w(width), h(height), v(size_t(width) * height, 0.0) {}
  double get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0.0;
    return v[size_t(y) * w + x];
  }
  int w, h;
  std::vector<double> v;
};

// Sets `text` in the face, centred on (cx, baseline), with `tracking` extra pixels between
// letters.
Mask set_text(int w, int h, const std::string& font_file, const std::string& text,
              int pixel_size, int tracking, double cx, double baseline);

// An opaque width x height picture; `font_file` is the face the name is set in.
Raster make_logo(int width, int height, const std::string& font_file);

}  // namespace assetgen
