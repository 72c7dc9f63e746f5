// Checks on encoded pictures before they reach the image decoder. The decoder trusts
// some fields of its input that a hostile file can set freely (a JPEG Huffman table of
// more than 256 codes is written past its array; a small file announcing a large
// uncompressed picture is decoded in full from zeros), so the loaders ask here first.
// Each check returns what is wrong, or an empty string for bytes the decoder may see.
#pragma once

#include <cstddef>
#include <string>

// PNG, JPEG, BMP or Radiance HDR, told apart by their first bytes.
bool HasKnownImageSignature(const unsigned char* bytes, size_t size);

// Before the decoder reads anything, its header probe included: the segments of a JPEG
// stream (each inside the data; Huffman and quantisation tables of the classes, slots,
// precisions and sizes the format allows) and the chunks of a PNG stream (no empty image
// data chunk before the first one with data). Other formats pass.
std::string EncodedImageFault(const unsigned char* bytes, size_t size);

// Once the header has given the picture's size: pixel data too short for the rows an
// uncompressed picture (BMP, Radiance HDR stored flat) needs, and Radiance run-length
// data that ends inside a run (the decoder would read zero-length runs for ever).
std::string ImageDataFault(const unsigned char* bytes, size_t size, int width, int height);
