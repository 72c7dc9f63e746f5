/*
 * Writes test images by handing raw pixels to an outside encoder. RunWriter saves the pixels next
 * to the output as a .raw file, runs the Python writer script with a format word, the output path
 * and the size, then removes the raw file; JPEG goes first through that script's PPM output and
 * then through cjpeg. Every failure is added to the current test and returned as false.
 */
#include "support/test_images.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace testimages {
namespace {

// Single quotes keep a path with spaces as one shell word.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The system interpreter starts in a fraction of the time a version-manager shim takes.
std::string Python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

bool RunWriter(const std::string& arguments, const std::filesystem::path& out,
               const Pixels& raw) {
  const std::filesystem::path raw_path = out.string() + ".raw";
  // WriteAll throws when the raw file cannot be written.
  testsupport::WriteAll(raw_path, raw.data(), raw.size());
  const std::string script = std::string(OXTRELLE_SOURCE_DIR) + "/tests/tools/write_image.py";
  const auto result =
      testsupport::RunCommand(Python() + " '" + script + "' " + arguments + " " + Quote(raw_path));
  // The raw file is removed whether the script succeeded or not.
  std::filesystem::remove(raw_path);
  if (result.exit_code != 0) {
    // The script's standard output and error together go into the failure message.
    ADD_FAILURE() << "write_image.py " << arguments << " failed: " << result.out;
    return false;
  }
  return true;
}

std::string Size(int width, int height) {
  return std::to_string(width) + " " + std::to_string(height);
}

}  // namespace

bool WritePng(const std::filesystem::path& out, int width, int height, int channels,
              int bitdepth, const Pixels& raw) {
  return RunWriter("png " + Quote(out) + " " + Size(width, height) + " " +
                       std::to_string(channels) + " " + std::to_string(bitdepth),
                   out, raw);
}

bool WriteBmp(const std::filesystem::path& out, int width, int height, const Pixels& rgb) {
  return RunWriter("bmp " + Quote(out) + " " + Size(width, height), out, rgb);
}

bool WriteHdr(const std::filesystem::path& out, int width, int height, const Pixels& rgbe) {
  return RunWriter("hdr " + Quote(out) + " " + Size(width, height), out, rgbe);
}

bool WriteJpeg(const std::filesystem::path& out, int width, int height, const Pixels& rgb,
               const std::string& options) {
  // Checked first, so a machine without cjpeg fails with a clear message instead of a shell error.
  if (!testsupport::HaveProgram("cjpeg")) {
    ADD_FAILURE() << "cjpeg is missing (Debian package libjpeg-turbo-progs)";
    return false;
  }
  const std::filesystem::path ppm = out.string() + ".ppm";
  // The PPM path is the writer's output and also the base of its .raw file; a failed writer has
  // already failed the test.
  if (!RunWriter("ppm " + Quote(ppm) + " " + Size(width, height), ppm, rgb)) return false;
  const auto result = testsupport::RunCommand("cjpeg -quality 100 " + options + " -outfile " +
                                              Quote(out) + " " + Quote(ppm));
  std::filesystem::remove(ppm);
  if (result.exit_code != 0) {
    ADD_FAILURE() << "cjpeg failed: " << result.out;
    return false;
  }
  return true;
}

// `colour` holds one pixel's channels, so its size sets the channel count: Solid(2, 1, {255, 0,
// 0}) gives 255 0 0 255 0 0.
Pixels Solid(int width, int height, std::vector<uint8_t> colour) {
  Pixels p;
  p.reserve(static_cast<size_t>(width) * height * colour.size());
  for (int i = 0; i < width * height; ++i) p.insert(p.end(), colour.begin(), colour.end());
  return p;
}

}  // namespace testimages
