// Float pictures the generators paint into, and the encoders that turn them into the
// PNG, JPEG and Radiance files of the asset tree with settings fixed for reproducible bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 normalize(Vec3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }
inline Vec3 mix(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double smoothstep(double e0, double e1, double x) {
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}

// Linear-light colour with coverage; pictures are composed in linear light and encoded
// with a plain 2.2 power, the same curve the image loader applies to Radiance files.
struct Pixel {
  double r = 0, g = 0, b = 0, a = 1;
};

class Raster {
 public:
  Raster(int width, int height) : _w(width), _h(height), _px(size_t(width) * height) {}
  int width() const { return _w; }
  int height() const { return _h; }
  Pixel& at(int x, int y) { return _px[size_t(y) * _w + x]; }
  const Pixel& at(int x, int y) const { return _px[size_t(y) * _w + x]; }

 private:
  int _w, _h;
  std::vector<Pixel> _px;
};

inline uint8_t encode_gamma(double linear) {
  return static_cast<uint8_t>(std::lround(std::pow(clamp01(linear), 1.0 / 2.2) * 255.0));
}
inline uint8_t encode_plain(double value) {
  return static_cast<uint8_t>(std::lround(clamp01(value) * 255.0));
}

// Bytes of the picture, top row first; colour channels through `encode`, alpha plain.
std::vector<uint8_t> to_bytes(const Raster& r, int channels, bool gamma = true);

// Each writer creates missing folders and ends the program with a message on failure.
void write_png(const std::filesystem::path& file, int width, int height, int channels,
               const std::vector<uint8_t>& bytes);
void write_jpg(const std::filesystem::path& file, int width, int height,
               const std::vector<uint8_t>& rgb);
// Linear RGB floats, top row first.
void write_hdr(const std::filesystem::path& file, int width, int height,
               const std::vector<float>& rgb);

[[noreturn]] void fail(const std::string& message);

}  // namespace assetgen
