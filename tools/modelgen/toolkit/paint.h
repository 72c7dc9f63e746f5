// Procedural pictures for model textures: value noise, fractal noise, and images filled
// from a function of the texture coordinate.
#pragma once

#include <cstdint>
#include <functional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "toolkit/model_builder.h"

namespace modelgen {

// Smooth value noise in 0..1, tiling with the given period (in lattice cells).
float ValueNoise(glm::vec2 p, uint32_t seed, int period = 0);
// Sum of `octaves` noise layers, each of twice the frequency and half the weight.
float Fractal(glm::vec2 p, uint32_t seed, int octaves, int period = 0);
// An image whose pixel at texture coordinate uv (pixel centres, 0..1) is fn(uv).
Image Paint(int width, int height, const std::function<glm::vec4(glm::vec2)>& fn);
// A tangent-space normal map (RGB) from a height function of uv, bump strength `scale`.
Image NormalMapFromHeight(int width, int height, const std::function<float(glm::vec2)>& height_fn,
                          float scale);
// glTF's metallic-roughness layout: roughness in green, metalness in blue.
glm::vec4 MetalRough(float metallic, float roughness);

}  // namespace modelgen
