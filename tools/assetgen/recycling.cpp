/*
 * Draws the recycling-train pictures: two palette-indexed raw pictures, converted through
 * to_file_colour as each pixel is stored, and float Rasters for the asphalt, bin label, sprites
 * and moon scene. Shapes are signed-distance functions joined with std::min as a union and filled
 * wherever the distance is below zero, which gives hard edges with no antialiasing. Shape
 * coordinates have y pointing up, while rows are stored top first. The bin label and its
 * metal-rough map both call recycling_mark with the same border test, so the painted mark lines up
 * in the two maps.
 */
#include "recycling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "logo.h"
#include "noise.h"

namespace assetgen {

namespace {

constexpr double kPi = std::numbers::pi;

// The raw files number their colours with red in bit 0 and blue in bit 2; the screen's
// palette the other way round. The exchange is its own inverse.
uint8_t to_file_colour(int palette_index) {
  // Index 1 gives 0 | (1 << 2) | 0 = 4, and 4 gives back 1. Bits 1 and 3 pass through unchanged,
  // so 14 becomes 11 and 11 becomes 14.
  const int c = palette_index & 15;
  return static_cast<uint8_t>((c & 0xA) | ((c & 1) << 2) | ((c >> 2) & 1));
}

struct P2 {
  double x = 0, y = 0;
};
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
double dot2(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }
double len(P2 a) { return std::sqrt(dot2(a, a)); }

// Signed distances (negative inside) of the shapes the sprites are drawn from.
double sd_circle(P2 p, P2 c, double r) { return len(p - c) - r; }
// h is p's projection onto segment ab, clamped to its ends, so the result is the distance to the
// nearest point of the segment minus the radius.
double sd_capsule(P2 p, P2 a, P2 b, double r) {
  const P2 pa = p - a, ba = b - a;
  const double h = std::clamp(dot2(pa, ba) / dot2(ba, ba), 0.0, 1.0);
  return len({pa.x - ba.x * h, pa.y - ba.y * h}) - r;
}
// Scales p into a unit circle and scales back by the smaller semi-axis. The sign is exact, and
// every use here depends only on the sign.
double sd_ellipse(P2 p, P2 c, double ax, double ay) {
  const P2 q{(p.x - c.x) / ax, (p.y - c.y) / ay};
  return (len(q) - 1.0) * std::min(ax, ay);
}
// hx and hy are half-extents that include the corner radius: the box is shrunk by r and the
// distance then rounded out by r.
double sd_round_box(P2 p, P2 c, double hx, double hy, double r) {
  const double qx = std::abs(p.x - c.x) - hx + r, qy = std::abs(p.y - c.y) - hy + r;
  return len({std::max(qx, 0.0), std::max(qy, 0.0)}) + std::min(std::max(qx, qy), 0.0) - r;
}
// d tracks the squared distance to the nearest edge; s flips whenever an edge straddles p's height
// on the matching side, giving an even-odd inside sign. j trails i, so the first pass closes the
// edge from the last vertex back to v[0]; v must hold at least one vertex.
double sd_polygon(P2 p, const std::vector<P2>& v) {
  double d = dot2(p - v[0], p - v[0]);
  double s = 1.0;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const P2 e = v[j] - v[i], w = p - v[i];
    const double h = std::clamp(dot2(w, e) / dot2(e, e), 0.0, 1.0);
    const P2 b{w.x - e.x * h, w.y - e.y * h};
    d = std::min(d, dot2(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// A point of the unit square with y up, for pixel (x, y) of a size x size picture.
P2 unit_point(int x, int y, int size) { return {(x + 0.5) / size, 1.0 - (y + 0.5) / size}; }

// A cow standing (or leaping) with its head to +x, body about one unit long.
double sd_cow(P2 p, bool leaping) {
  // A body one unit long and 0.44 tall at the origin, a head ellipse at x 0.64, two short strokes
  // above the head, a stroke trailing down behind, a circle under the belly, and four legs of
  // radius 0.065.
  double d = sd_round_box(p, {0, 0}, 0.5, 0.22, 0.12);
  d = std::min(d, sd_ellipse(p, {0.64, 0.14}, 0.17, 0.12));
  d = std::min(d, sd_capsule(p, {0.6, 0.24}, {0.52, 0.36}, 0.03));
  d = std::min(d, sd_capsule(p, {0.7, 0.24}, {0.78, 0.36}, 0.03));
  d = std::min(d, sd_capsule(p, {-0.48, 0.12}, {-0.66, -0.28}, 0.025));
  d = std::min(d, sd_circle(p, {0.1, -0.2}, 0.08));
  const double r = 0.065;
  if (leaping) {
    d = std::min(d, sd_capsule(p, {0.32, -0.12}, {0.66, -0.42}, r));
    d = std::min(d, sd_capsule(p, {0.22, -0.12}, {0.52, -0.5}, r));
    d = std::min(d, sd_capsule(p, {-0.3, -0.12}, {-0.7, -0.36}, r));
    d = std::min(d, sd_capsule(p, {-0.4, -0.12}, {-0.8, -0.26}, r));
  } else {
    // Standing legs hang straight down to y −0.58; the leaping ones above splay forward and back
    // instead.
    for (double x : {-0.4, -0.26, 0.28, 0.4}) d = std::min(d, sd_capsule(p, {x, -0.12}, {x, -0.58}, r));
  }
  return d;
}

}  // namespace

std::vector<uint8_t> make_raw_logo(int width, int height, const std::string& font_file) {
  // Integer division: height 64 gives a text size of 40.
  const int size = height * 5 / 8;
  const Mask text = set_text(width, height, font_file, "ZENDRIFT", size, 1, width / 2.0,
                             height * 0.5 + size * 0.36);
  std::vector<uint8_t> out(size_t(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int c = 0;
      if (text.get(x, y) > 0.5) {
        // Molten letters: yellow at the top through light red to red at the foot.
        const double t = double(y) / height;
        // The cut-offs are fractions of the whole picture height, not of the letters: with height
        // 100, rows 0–41 get 14, rows 42–61 get 12, and the rest get 4.
        c = t < 0.42 ? 14 : (t < 0.62 ? 12 : 4);
      } else {
        // Outside the letters, any letter pixel within dx² + dy² ≤ 5 (a 5 x 5 square minus its
        // corners) makes this pixel colour 15, an outline about two pixels wide; both loops stop
        // at the first hit.
        for (int dy = -2; dy <= 2 && c == 0; ++dy)
          for (int dx = -2; dx <= 2 && c == 0; ++dx)
            if (dx * dx + dy * dy <= 5 && text.get(x + dx, y + dy) > 0.5) c = 15;
      }
      // Index 0 maps to 0, so untouched background stays index 0.
      out[size_t(y) * width + x] = to_file_colour(c);
    }
  }
  return out;
}

std::vector<uint8_t> make_raw_tile(int size) {
  static const int ramp[] = {1, 9, 3, 11, 15, 11, 3, 9, 1, 5, 13, 5};
  // n is 12, the number of ramp entries.
  constexpr int n = int(sizeof ramp / sizeof ramp[0]);
  std::vector<uint8_t> out(size_t(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Whole periods across the tile, so that the rotozoom's wrap shows no seam.
      const double u = 2 * kPi * x / size, v = 2 * kPi * y / size;
      const double p = std::sin(2 * u) + std::sin(3 * v) + std::sin(2 * u + 2 * v) + std::cos(u - 3 * v);
      // p is a sum of four unit waves and lies in [−4, 4], so t lies in [0, 1].
      const double t = (p + 4.0) / 8.0;
      // t · n · 2 runs over the ramp twice: t = 0.5 gives int(12) % 12 = 0, entry 1; t = 0.3 gives
      // int(7.2) = 7, entry 9.
      int c = ramp[std::clamp(int(t * n * 2) % n, 0, n - 1)];
      // A chequer of 32-pixel squares darkens every other square a step.
      if (((x / 32) + (y / 32)) % 2 == 1 && c >= 8) c -= 8;
      out[size_t(y) * size + x] = to_file_colour(c);
    }
  }
  return out;
}

Raster make_asphalt(int size, int kind) {
  constexpr int kPeriod = 8;
  // Every kind evaluates the same height lambda, so chippings, normals, roughness and occlusion
  // line up when the maps are layered; kind only chooses how h becomes a pixel.
  const Noise3 stones(0xa59a1u, kPeriod, kPeriod), grain(0xa59a2u, kPeriod * 8, kPeriod * 8),
      patches(0xa59a3u, 2, 2);
  auto height = [&](double u, double v) {
    const double s = stones.fbm({u * kPeriod, v * kPeriod, 0.3}, 3, 0.5);
    const double g = grain({u * kPeriod * 8, v * kPeriod * 8, 0.7});
    // Clamping the stone field at −0.1 flattens the hollows into level tar while the peaks keep
    // their shape.
    return 0.6 * std::max(s, -0.1) + 0.25 * g;
  };
  Raster img(size, size);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size, v = (y + 0.5) / size;
      const double h = height(u, v);
      Pixel& px = img.at(x, y);
      switch (kind) {
        case 0: {
          const double wear = 0.5 + 0.5 * patches.fbm({u * 2, v * 2, 0.1}, 2, 0.5);
          // Worn grey asphalt: the floor material darkens it again by its base colour.
          double g = 0.32 + 0.12 * wear + 0.2 * std::clamp(h + 0.2, 0.0, 1.0);
          // Past h = 0.28 the grey jumps by 0.18 at a hard edge.
          if (h > 0.28) g += 0.18;  // pale chippings in the tar
          px = {g, g * 0.98, g * 0.95, 1};
          break;
        }
        case 1: {
          // e is one texel; the 0.004 factor scales the slope down before normalising.
          const double e = 1.0 / size;
          const double dx = (height(u + e, v) - height(u - e, v)) / (2 * e);
          const double dy = (height(u, v + e) - height(u, v - e)) / (2 * e);
          // Unlike the panel, v here grows downward with the row, so dy keeps a positive sign for
          // green to point toward the top of the picture.
          const Vec3 n = normalize(Vec3{-dx * 0.004, dy * 0.004, 1.0});
          px = {n.x * 0.5 + 0.5, n.y * 0.5 + 0.5, n.z * 0.5 + 0.5, 1};
          break;
        }
        case 2:
          // Red is unused and blue 0 means no metal. Roughness is 0.8 + 0.15 · (0.3 − h): 0.8 at h
          // = 0.3, rougher in the hollows.
          px = {1.0, std::clamp(0.8 + 0.15 * (0.3 - h), 0.0, 1.0), 0.0, 1};
          break;
        default: {
          // Occlusion brightens with height: h = 0 gives 0.75, h at or below about −0.67 clamps to
          // 0.35, and h of about 0.42 or more reaches 1.
          const double ao = std::clamp(0.75 + 0.6 * h, 0.35, 1.0);
          px = {ao, ao, ao, 1};
        }
      }
    }
  });
  return img;
}

namespace {

// The recycling mark: three arrows chasing round a ring, as coverage 0 or 1.
bool recycling_mark(P2 p) {
  // The ring is cut into three 120° sectors by taking the angle modulo a third of a turn, so each
  // sector draws the same arrow. The first 62% of a sector is a band of half-width 0.055 around
  // radius 0.3, the next 24% is a head that starts 0.11 wide and narrows to a point, and the last
  // 14% is the gap.
  const P2 c{0.5, 0.5};
  const double r = len(p - c);
  double a = std::atan2(p.y - c.y, p.x - c.x);
  // atan2 returns (−π, π]; shifting into [0, 2π) keeps fmod's input non-negative.
  if (a < 0) a += 2 * kPi;
  const double third = 2 * kPi / 3;
  const double within = std::fmod(a, third);  // angle inside this arrow's sector
  const double mid = 0.3, band = 0.055, head = 0.11;
  const double tail_end = third * 0.62, head_end = third * 0.86;
  if (within < tail_end) return std::abs(r - mid) < band;
  if (within < head_end) {
    const double t = (within - tail_end) / (head_end - tail_end);
    return std::abs(r - mid) < head * (1.0 - t);
  }
  return false;
}

}  // namespace

Raster make_bin_label(int size) {
  Raster img(size, size);
  // The bins' green, 52, 152, 0 of 255, in linear light.
  const Pixel green{std::pow(52 / 255.0, 2.2), std::pow(152 / 255.0, 2.2), 0.0, 1};
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const P2 p = unit_point(x, y, size);
      // The mark plus a border 0.04 wide round the square (|p − 0.5| > 0.46) is white; everything
      // else is the green.
      const bool white = recycling_mark(p) || std::abs(p.x - 0.5) > 0.46 || std::abs(p.y - 0.5) > 0.46;
      img.at(x, y) = white ? Pixel{0.92, 0.95, 0.92, 1} : green;
    }
  });
  return img;
}

Raster make_bin_metal_rough(int size) {
  Raster img(size, size);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const P2 p = unit_point(x, y, size);
      // This is the same test as the label's, so paint and bare panel match texel for texel.
      const bool paint = recycling_mark(p) || std::abs(p.x - 0.5) > 0.46 || std::abs(p.y - 0.5) > 0.46;
      // Painted mark: rough and not metallic; the green panel: a glossy metal.
      img.at(x, y) = paint ? Pixel{1, 0.9, 0.0, 1} : Pixel{1, 0.45, 0.7, 1};
    }
  });
  return img;
}

Raster make_field_sprite(int size, int which) {
  Raster img(size, size);
  std::vector<P2> star;
  // Ten vertices alternate between radius 0.47 and 0.2, starting straight up and stepping 36°,
  // giving a five-pointed star centred at (0.5, 0.49).
  for (int i = 0; i < 10; ++i) {
    const double a = kPi / 2 + i * kPi / 5, r = (i % 2 == 0) ? 0.47 : 0.2;
    star.push_back({0.5 + r * std::cos(a), 0.49 + r * std::sin(a)});
  }
  const std::vector<P2> pot{{0.32, 0.06}, {0.68, 0.06}, {0.76, 0.38}, {0.24, 0.38}};
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const P2 p = unit_point(x, y, size);
      // Pixels outside every shape keep alpha 0.
      Pixel px{0, 0, 0, 0};
      if (which == 0) {  // giraffe, facing right
        double d = sd_ellipse(p, {0.44, 0.47}, 0.22, 0.11);
        for (double lx : {0.28, 0.36, 0.54, 0.62}) d = std::min(d, sd_capsule(p, {lx, 0.42}, {lx, 0.06}, 0.025));
        d = std::min(d, sd_capsule(p, {0.58, 0.5}, {0.72, 0.82}, 0.045));
        d = std::min(d, sd_ellipse(p, {0.78, 0.84}, 0.08, 0.04));
        d = std::min(d, sd_capsule(p, {0.74, 0.86}, {0.73, 0.94}, 0.012));
        d = std::min(d, sd_capsule(p, {0.23, 0.5}, {0.16, 0.33}, 0.012));
        if (d < 0) {
          // Brown patches parted by pale lines: distance to the nearest two cell points.
          const double cells = 9.0;
          // A cellular pattern with one point per cell of a 9 x 9 grid, jittered by hash01 within
          // the middle 60% of its cell. f1 and f2 are the nearest and second-nearest distances
          // over the 3 x 3 neighbourhood; the +50 keeps the cell indices positive before the
          // unsigned cast.
          const int cx = int(p.x * cells), cy = int(p.y * cells);
          double f1 = 9, f2 = 9;
          for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
              const uint32_t hx = uint32_t(cx + i + 50), hy = uint32_t(cy + j + 50);
              const P2 q{(cx + i + 0.2 + 0.6 * hash01(hx, hy)) / cells, (cy + j + 0.2 + 0.6 * hash01(hy, hx + 7)) / cells};
              const double dd = len(p - q);
              if (dd < f1) { f2 = f1; f1 = dd; } else if (dd < f2) { f2 = dd; }
            }
          }
          // (f2 − f1) · 9 below 0.18 means p lies near the border between two cells and gets the
          // pale line; elsewhere it gets the brown patch.
          px = (f2 - f1) * cells < 0.18 ? Pixel{1.0, 0.78, 0.25, 1} : Pixel{0.5, 0.22, 0.04, 1};
        }
      } else if (which == 1) {  // pipe with three puffs of smoke
        const double bowl = sd_round_box(p, {0.3, 0.42}, 0.11, 0.16, 0.06);
        const double stem = sd_capsule(p, {0.38, 0.5}, {0.88, 0.64}, 0.035);
        double smoke = sd_circle(p, {0.28, 0.7}, 0.05);
        smoke = std::min(smoke, sd_circle(p, {0.22, 0.81}, 0.065));
        smoke = std::min(smoke, sd_circle(p, {0.31, 0.92}, 0.05));
        if (std::min(bowl, stem) < 0) {
          // The band is a strip of the stem 0.06 wide around x = 0.5.
          const bool band = std::abs(p.x - 0.5) < 0.03 && stem < 0;
          px = band ? Pixel{0.9, 0.75, 0.1, 1} : Pixel{0.45, 0.2, 0.06, 1};
          // The dark slot at the top of the bowl overrides both colours.
          if (sd_round_box(p, {0.3, 0.56}, 0.08, 0.03, 0.02) < 0) px = {0.08, 0.04, 0.02, 1};
        } else if (smoke < 0) {
          px = {0.8, 0.8, 0.85, 1};
        }
      } else if (which == 2) {  // pot plant
        double leaves = 1e9;
        for (int i = 0; i < 7; ++i) {
          // Seven leaves fan out 0.42 rad apart about straight up; the middle one (i = 3) has l =
          // 0.30, and the outermost have 0.24.
          const double a = kPi / 2 + (i - 3) * 0.42, l = 0.24 + 0.06 * (3 - std::abs(i - 3)) / 3.0;
          const P2 base{0.5, 0.42};
          const P2 q = p - base;
          // q is rotated into the leaf's frame; the ellipse centred at (l, 0) with semi-axis l
          // runs from the fan's base out to 2l.
          const double u = q.x * std::cos(a) + q.y * std::sin(a), v = -q.x * std::sin(a) + q.y * std::cos(a);
          leaves = std::min(leaves, sd_ellipse({u, v}, {l, 0}, l, 0.045));
        }
        const double body = sd_polygon(p, pot);
        const double rim = sd_round_box(p, {0.5, 0.4}, 0.29, 0.04, 0.01);
        // The pot is tested before the leaves, so it is drawn in front of them.
        if (std::min(body, rim) < 0) {
          const double t = p.y < 0.17 ? 0 : (p.y < 0.28 ? 1 : 2);
          static const Pixel stripes[3] = {{0.1, 0.6, 0.1, 1}, {0.95, 0.8, 0.1, 1}, {0.85, 0.1, 0.05, 1}};
          px = rim < 0 ? Pixel{0.6, 0.28, 0.12, 1} : stripes[int(t)];
        } else if (leaves < 0) {
          px = {0.15, 0.55 + 0.2 * p.y, 0.1, 1};
        }
      } else {  // star in stripes of red, yellow and green with a dark rim
        const double d = sd_polygon(p, star);
        if (d < 0) {
          // The outermost 0.025 inside the star is the dark rim; deeper points take a stripe by
          // height.
          if (d > -0.025) {
            px = {0.06, 0.05, 0.04, 1};
          } else {
            px = p.y > 0.62 ? Pixel{0.9, 0.1, 0.05, 1} : (p.y > 0.4 ? Pixel{1.0, 0.85, 0.1, 1} : Pixel{0.1, 0.65, 0.15, 1});
          }
        }
      }
      img.at(x, y) = px;
    }
  });
  return img;
}

Raster make_moon_picture(int width, int height) {
  Raster img(width, height);
  const Noise3 craters(0x3004u), haze(0x3005u);
  // Both axes are divided by the height, so shapes keep their proportions at any aspect ratio and
  // x runs up to width/height.
  const double scale = height;  // shapes in units of the picture height
  const P2 moon{width * 0.62 / scale, 0.62};
  const double moon_r = 0.24;
  parallel_rows(height, [&](int y) {
    for (int x = 0; x < width; ++x) {
      const P2 p{(x + 0.5) / scale, 1.0 - (y + 0.5) / scale};
      // Sky: deep blue at the top, lighter towards the horizon, a halo round the moon.
      const double t = p.y;
      Vec3 c = mix(Vec3{0.05, 0.08, 0.2}, Vec3{0.005, 0.01, 0.04}, t);
      const double dm = len(p - moon);
      // Inside the moon the clamp makes the halo full strength; beyond its edge the halo falls by
      // a factor of e every 1/9 of the picture height.
      c = c + Vec3{0.25, 0.27, 0.3} * (0.35 * std::exp(-std::max(dm - moon_r, 0.0) * 9.0));
      // Pixels whose hash exceeds 0.9985 become stars of hashed brightness, except within 1.3 moon
      // radii.
      if (hash01(uint32_t(x), uint32_t(y) + 977u) > 0.9985 && dm > moon_r * 1.3) {
        const double b = 0.4 + 0.6 * hash01(uint32_t(y), uint32_t(x) + 31u);
        c = c + Vec3{b, b, b * 0.9};
      }
      c = c + Vec3{0.02, 0.03, 0.05} * haze.fbm({p.x * 3, p.y * 6, 0.5}, 3, 0.5);
      if (dm < moon_r) {
        const double n = craters.fbm({p.x * 9, p.y * 9, 1.5}, 4, 0.55);
        // limb is the height of a sphere above this point of the disc: 1 at the centre and 0 at
        // the rim, so the moon darkens toward its edge.
        const double limb = std::sqrt(1.0 - (dm / moon_r) * (dm / moon_r));
        const double g = (0.75 + 0.2 * limb) * (0.82 + 0.35 * n);
        c = Vec3{g, g * 0.97, g * 0.88};
      }
      // A cow leaps across the moon; another grazes on the hill.
      const double leap_scale = 0.17;
      // Dividing by leap_scale makes the cow's one-unit body 0.17 picture heights long, with its
      // origin 0.02 left of the moon's centre.
      const P2 q1{(p.x - moon.x + 0.02) / leap_scale, (p.y - moon.y) / leap_scale};
      if (sd_cow(q1, true) < 0) c = Vec3{0.01, 0.01, 0.015};
      const double hill = 0.2 + 0.05 * std::sin(p.x * 3.1 + 0.4) + 0.025 * std::sin(p.x * 7.3);
      // Each later step overwrites c: the hill covers whatever lies below it, and the grazing cow
      // is drawn last, in front of the hill.
      if (p.y < hill) {
        const double g = 0.02 + 0.02 * haze({p.x * 20, p.y * 20, 3.0});
        c = Vec3{g * 0.6, g * 1.2, g * 0.7};
      }
      const double gx = 0.3, cow_scale = 0.09;
      // This repeats the hill formula at x = 0.3, so the grazing cow stands on the hill's surface
      // there.
      const double ground = 0.2 + 0.05 * std::sin(gx * 3.1 + 0.4) + 0.025 * std::sin(gx * 7.3);
      // Negating x mirrors the cow to face −x. The −0.62 lifts its origin by about the reach of
      // its legs (−0.58 plus radius 0.065), so the hooves meet the ground.
      const P2 q2{-(p.x - gx) / cow_scale, (p.y - ground) / cow_scale - 0.62};
      if (sd_cow(q2, false) < 0) c = Vec3{0.01, 0.012, 0.01};
      img.at(x, y) = {c.x, c.y, c.z, 1};
    }
  });
  return img;
}

}  // namespace assetgen
