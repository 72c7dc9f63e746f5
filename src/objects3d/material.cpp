/*
 * Builds a Material from one of the six colour presets, setting only its name and base colour;
 * every other value keeps the class defaults.
 */
#include "objects3d/material.h"

#include "util/texture/texture.h"

Material::Material(MaterialPreset preset) {
  switch (preset) {
    case DefaultRed:
      name = "DefaultRed";
      base_color_factor = {0.67f, 0.12f, 0.12f, 1.0f};
      break;
    case DefaultGreen:
      name = "DefaultGreen";
      base_color_factor = {0.0f, 0.75f, 0.18f, 1.0f};
      break;
    case DefaultBlue:
      name = "DefaultBlue";
      base_color_factor = {0.0f, 0.45f, 0.63f, 1.0f};
      break;
    case DefaultYellow:
      name = "DefaultYellow";
      base_color_factor = {0.94f, 0.75f, 0.18f, 1.0f};
      break;
    case DefaultBlack:
      name = "DefaultBlack";
      base_color_factor = {0.0f, 0.0f, 0.0f, 1.0f};
      break;
    case DefaultWhite:
      name = "DefaultWhite";
      base_color_factor = {1.0f, 1.0f, 1.0f, 1.0f};
      break;
    // A number outside the presets, reachable through the int constructor, leaves the name
    // "Uninitialized" and the white base colour.
    default:
      break;
  }
}
