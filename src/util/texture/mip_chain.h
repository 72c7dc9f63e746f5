// Mipmap levels of 8-bit pictures, made on the CPU as they are uploaded.
//
// The driver makes a level by drawing the level above into it, scaled down with linear
// filtering. On the software rasteriser that is a draw per level, each waiting for the
// last, and a drawing program compiled for every kind of texture at its first use: most of
// a texture's upload time. Where the sides halve exactly (powers of two) that draw gives
// each texel the mean of its 2x2 block of the level above, which the CPU makes, rounded
// alike, for a fraction of the cost. Other sizes are left to the driver.
#pragma once

#include <GL/glew.h>

// True when every level of a picture of this size halves the one above exactly.
bool HalvesExactly(int width, int height);

// Uploads levels 1 to the last of `target` (a 2D texture or a cube face, bound) from
// level 0's pixels (8 bits a component). Returns false, uploading nothing, where the CPU
// does not make the chain: sides not powers of two, or a client format that is not colour
// to average (integers, depths, unknown formats); the caller then asks the driver.
bool UploadMipChain(GLenum target, GLint internal_format, GLenum format,
                    const unsigned char* pixels, int width, int height);

// Allocates levels 1 to the last of `target` (bound) with undefined content, for a texture
// whose level 0 is yet to be drawn; client_format and client_type are level 0's.
void AllocateMipLevels(GLenum target, GLint internal_format, GLenum client_format,
                       GLenum client_type, int width, int height);
