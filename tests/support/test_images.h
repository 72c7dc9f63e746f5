// Image files for the texture tests, written by encoders outside the engine: Python's
// zlib and struct (tests/tools/write_image.py) and libjpeg's cjpeg.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testimages {

using Pixels = std::vector<uint8_t>;

// `raw` is top row first. Each writer fails the calling test (ADD_FAILURE) and returns
// false when the encoder does not run.
bool WritePng(const std::filesystem::path& out, int width, int height, int channels,
              int bitdepth, const Pixels& raw);
bool WriteBmp(const std::filesystem::path& out, int width, int height, const Pixels& rgb);
bool WriteHdr(const std::filesystem::path& out, int width, int height, const Pixels& rgbe);
// Through a PPM and `cjpeg -quality 100` with further cjpeg options (e.g. "-progressive").
bool WriteJpeg(const std::filesystem::path& out, int width, int height, const Pixels& rgb,
               const std::string& options = "");

// width x height pixels of one colour.
Pixels Solid(int width, int height, std::vector<uint8_t> colour);

}  // namespace testimages
