// The ring texture of the planet ribbons: bands of dust across the width (u runs from the
// innermost ribbon's inner edge to the outermost's outer edge) and fine streaks along the
// ring (v), tiling in both directions.
#pragma once

#include "raster.h"

namespace assetgen {

Raster make_ring_texture(int size);

}  // namespace assetgen
