/*
 * Implements the byte packing and file writers declared in raster.h. to_bytes flattens a Raster
 * into interleaved 8-bit channels, top row first. Each writer first makes the target folder
 * through prepare, then hands the buffer to stb_image_write, and stops the process through fail if
 * either step goes wrong.
 */
#include "raster.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <stb/stb_image_write.h>

namespace assetgen {

void fail(const std::string& message) {
  std::fprintf(stderr, "oxtrelle-assetgen: %s\n", message.c_str());
  std::exit(1);
}

// Each pixel writes three colour bytes, plus a fourth from alpha when channels is 4, matching the
// width·height·channels size of out.
std::vector<uint8_t> to_bytes(const Raster& r, int channels, bool gamma) {
  std::vector<uint8_t> out(size_t(r.width()) * r.height() * channels);
  size_t i = 0;
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      const Pixel& p = r.at(x, y);
      const auto enc = gamma ? encode_gamma : encode_plain;
      out[i++] = enc(p.r);
      out[i++] = enc(p.g);
      out[i++] = enc(p.b);
      // Alpha always goes through encode_plain whatever gamma says, since coverage is not a
      // colour.
      if (channels == 4) out[i++] = encode_plain(p.a);
    }
  }
  return out;
}

namespace {

void prepare(const std::filesystem::path& file) {
  std::error_code ec;
  // Errors come back through ec rather than as an exception, so fail can report them; a folder
  // that already exists is not an error.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) fail("cannot create " + file.parent_path().string() + ": " + ec.message());
}

}  // namespace

void write_png(const std::filesystem::path& file, int width, int height, int channels,
               const std::vector<uint8_t>& bytes) {
  prepare(file);
  // stb keeps these as process-wide settings; pin them so that a change of the library's
  // defaults cannot change our bytes. Filter -1 picks a filter per row from the row's own
  // content, which is deterministic.
  stbi_write_png_compression_level = 8;
  stbi_write_force_png_filter = -1;
  stbi_flip_vertically_on_write(0);
  // The stride is width · channels bytes, so rows are packed without padding.
  if (!stbi_write_png(file.c_str(), width, height, channels, bytes.data(), width * channels)) {
    fail("cannot write " + file.string());
  }
}

void write_jpg(const std::filesystem::path& file, int width, int height,
               const std::vector<uint8_t>& rgb) {
  prepare(file);
  stbi_flip_vertically_on_write(0);
  // 92 is the quality on stb's 1 to 100 scale.
  if (!stbi_write_jpg(file.c_str(), width, height, 3, rgb.data(), 92)) {
    fail("cannot write " + file.string());
  }
}

void write_hdr(const std::filesystem::path& file, int width, int height,
               const std::vector<float>& rgb) {
  prepare(file);
  stbi_flip_vertically_on_write(0);
  // stb writes the float data as Radiance RGBE.
  if (!stbi_write_hdr(file.c_str(), width, height, 3, rgb.data())) {
    fail("cannot write " + file.string());
  }
}

}  // namespace assetgen
