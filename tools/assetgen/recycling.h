// The pictures of the recycling-train production: its two 16-colour raw pictures (the
// panning logo and the rotozoom tile), the asphalt maps of the floor, the recycling-bin
// label, the four hard-edged star-field sprites and the moon picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace assetgen {

// One colour index (0..15, the text screen's palette) per byte, top row first, written in
// the raw files' own colour order (bits 0 and 2 exchanged). Index 0 is transparent in
// the logo.
std::vector<uint8_t> make_raw_logo(int width, int height, const std::string& font_file);
std::vector<uint8_t> make_raw_tile(int size);

// Asphalt, tiling: kind 0 colour, 1 normal map, 2 metallic-roughness (roughness in green,
// metalness in blue), 3 ambient occlusion.
Raster make_asphalt(int size, int kind);

// The bin label: a white recycling mark on green; and its metallic-roughness map.
Raster make_bin_label(int size);
Raster make_bin_metal_rough(int size);

// Star-field sprites with hard alpha (0 or 1): 0 giraffe, 1 pipe, 2 pot plant, 3 star.
Raster make_field_sprite(int size, int which);

// Night sky with a full moon over a hill where two cows graze.
Raster make_moon_picture(int width, int height);

}  // namespace assetgen
