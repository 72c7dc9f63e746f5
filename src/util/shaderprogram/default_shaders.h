// Ready-made shader recipes for flat-coloured and textured drawing, and the shared
// programs that draw a texture over the unit square with no set-up by the caller.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "util/shaderprogram/shaderconstructor.h"

// GLSL 420 recipes named by the caller. Uniforms: "ProjectionMatrix" everywhere,
// "ModelViewMatrix" for the 3D ones, "Color" for the coloured ones, "Texture" (unit) for
// the textured ones. Positions at location 0, texture coordinates at 2, colours at 4.
std::shared_ptr<ShaderConstructor> DefaultColor2DConstructor(const std::string& name);
std::shared_ptr<ShaderConstructor> DefaultColor3DConstructor(const std::string& name);
std::shared_ptr<ShaderConstructor> DefaultVertexColor3DConstructor(const std::string& name);
std::shared_ptr<ShaderConstructor> DefaultTexture2DConstructor(const std::string& name);
std::shared_ptr<ShaderConstructor> DefaultTexture2DColorConstructor(const std::string& name);
// Writes (texel.rgb * texel.a, 1.0).
std::shared_ptr<ShaderConstructor> DefaultTexture2DMultiplyAlphaConstructor(const std::string& name);

// Column-major orthographic projection of left 0, right 1, bottom 0, top 1, near -1,
// far 1: maps the unit square onto the whole viewport.
const std::array<float, 16>& UnitSquareProjection();

// Build once (lazily, released by ReleaseSharedGLResources), bind, and set
// "ProjectionMatrix" to UnitSquareProjection() and "Texture" to unit 0. The caller binds
// a texture to unit 0 and draws in unit-square coordinates, e.g. DrawQuad(0, 0, 1, 1).
void UseDefaultTexture2DShader();               // program "DefaultTexture2DShader"
void UseDefaultTexture2DMultiplyAlphaShader();  // program "DefaultTexture2DMultiplyAlphaShader"
void use_texture_default_shader();              // program "TextureDefaultShader"
