// Planet surfaces and the letter-cube panel material: a banded gas giant, a cloud layer
// with coverage in alpha, and the normal and metallic-roughness maps of a riveted panel.
#pragma once

#include "raster.h"

namespace assetgen {

// Equirectangular maps (width = 2 x height); the left and right edges meet seamlessly.
Raster make_gas_giant(int width, int height);
Raster make_cloud_layer(int width, int height);

// Tangent-space normals of square plates with bevelled seams and rivets, encoded as
// 0.5 + 0.5 n (plain, not gamma); tiles seamlessly.
Raster make_panel_normal(int size);
// glTF layout: roughness in green, metalness in blue (plain values).
Raster make_panel_metal_rough(int size);
// Base colour of the same panel (linear light): warm brushed brass plates with dark
// seams, rivet heads and worn, lighter patches.
Raster make_panel_base_color(int size);

}  // namespace assetgen
