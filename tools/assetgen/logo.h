// The production logo: a star system in a dark sky with the name set in a TrueType face.
#pragma once

#include <string>

#include "raster.h"

namespace assetgen {

// An opaque width x height picture; `font_file` is the face the name is set in.
Raster make_logo(int width, int height, const std::string& font_file);

}  // namespace assetgen
