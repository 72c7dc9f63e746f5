/*
 * Renders the logo in layers onto one Raster. A per-pixel pass paints the sky, nebula noise,
 * stars, tilted orbit ellipses and the sun. Planets are then composited one at a time on the
 * calling thread. Last, the name is set with FreeType into a coverage Mask, blurred into a halo
 * and blended with an underline and a vignette. Each layer blends onto what earlier ones left, so
 * the order of the passes is the stacking order. Edges are antialiased by turning a pixel distance
 * into coverage as clamp(width + 0.5 - distance).
 */
#include "logo.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "noise.h"

namespace assetgen {

namespace {

struct FtLibraryDeleter {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

}  // namespace

Mask set_text(int w, int h, const std::string& font_file, const std::string& text,
              int pixel_size, int tracking, double cx, double baseline) {
  FT_Library raw_lib = nullptr;
  if (FT_Init_FreeType(&raw_lib)) fail("FreeType did not start");
  // The face holder is declared after the library holder, so the face is destroyed before the
  // library it came from.
  std::unique_ptr<FT_LibraryRec_, FtLibraryDeleter> lib(raw_lib);
  FT_Face raw_face = nullptr;
  if (FT_New_Face(lib.get(), font_file.c_str(), 0, &raw_face)) fail("cannot open " + font_file);
  std::unique_ptr<FT_FaceRec_, FtFaceDeleter> face(raw_face);
  if (FT_Set_Pixel_Sizes(face.get(), 0, pixel_size)) fail("cannot size " + font_file);

  // First pass measures the line so that it can be centred.
  auto advance_of = [&](size_t i) {
    // Each byte of text is taken as one character code, so only single-byte characters can be set.
    if (FT_Load_Char(face.get(), static_cast<unsigned char>(text[i]), FT_LOAD_DEFAULT)) {
      fail("no glyph for '" + text.substr(i, 1) + "' in " + font_file);
    }
    // FreeType advances are 26.6 fixed point; shifting by 6 drops the fraction, so 1920 becomes 30
    // pixels.
    long adv = face->glyph->advance.x >> 6;
    // Kerning applies between this letter and the next, so the last letter gets none.
    if (i + 1 < text.size() && FT_HAS_KERNING(face.get())) {
      FT_Vector k{};
      FT_Get_Kerning(face.get(), FT_Get_Char_Index(face.get(), static_cast<unsigned char>(text[i])),
                     FT_Get_Char_Index(face.get(), static_cast<unsigned char>(text[i + 1])),
                     FT_KERNING_DEFAULT, &k);
      adv += k.x >> 6;
    }
    return adv;
  };
  long total = 0;
  // Tracking is added only between letters: three letters of advance 40 with tracking 24 total
  // 3*40 + 2*24 = 168.
  for (size_t i = 0; i < text.size(); ++i) total += advance_of(i) + (i + 1 < text.size() ? tracking : 0);

  Mask mask(w, h);
  // Starting the pen half the line's width left of cx centres the line; cx 640 and total 168 start
  // it at 556.
  long pen = std::lround(cx - total / 2.0);
  for (size_t i = 0; i < text.size(); ++i) {
    // advance_of reloads the glyph slot without rendering, so it must run before the
    // FT_LOAD_RENDER load whose bitmap is read below.
    const long adv = advance_of(i);
    if (FT_Load_Char(face.get(), static_cast<unsigned char>(text[i]), FT_LOAD_RENDER)) {
      fail("cannot render '" + text.substr(i, 1) + "'");
    }
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r) {
      for (unsigned c = 0; c < bm.width; ++c) {
        const int x = static_cast<int>(pen + g->bitmap_left + static_cast<long>(c));
        // bitmap_top is measured upwards from the baseline while rows grow downwards, hence the
        // subtraction.
        const int y = static_cast<int>(std::lround(baseline)) - g->bitmap_top + static_cast<int>(r);
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const double a = bm.buffer[r * bm.pitch + c] / 255.0;
        double& m = mask.v[size_t(y) * w + x];
        // Overlapping glyphs keep the larger coverage instead of a sum, so a kerned overlap never
        // exceeds 1.
        m = std::max(m, a);
      }
    }
    // The pen moves exactly as the first pass measured, so the centring holds.
    pen += adv + tracking;
  }
  return mask;
}

namespace {


// Three box passes each way approximate a Gaussian of about `radius` pixels.
Mask blur(const Mask& in, int radius) {
  // Each pass blurs rows from a into b and then columns from b back into a, so the result always
  // ends in a.
  Mask a = in, b(in.w, in.h);
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < in.h; ++y) {
      double sum = 0;
      // Samples outside the mask read as 0 through get(), so the blur fades towards the edges.
      for (int x = -radius; x <= radius; ++x) sum += a.get(x, y);
      for (int x = 0; x < in.w; ++x) {
        b.v[size_t(y) * in.w + x] = sum / (2 * radius + 1);
        // The window slides one pixel: it gains the sample entering on the right and loses the one
        // leaving on the left, so radius 9 averages 19 pixels at a cost independent of the radius.
        sum += a.get(x + radius + 1, y) - a.get(x - radius, y);
      }
    }
    for (int x = 0; x < in.w; ++x) {
      double sum = 0;
      for (int y = -radius; y <= radius; ++y) sum += b.get(x, y);
      for (int y = 0; y < in.h; ++y) {
        a.v[size_t(y) * in.w + x] = sum / (2 * radius + 1);
        sum += b.get(x, y + radius + 1) - b.get(x, y - radius);
      }
    }
  }
  return a;
}

// Blends p towards c by alpha: 0 leaves p unchanged and 1 replaces it.
void over(Pixel& p, Vec3 c, double alpha) {
  p.r += (c.x - p.r) * alpha;
  p.g += (c.y - p.g) * alpha;
  p.b += (c.z - p.b) * alpha;
}
// Adds light for glows; nothing clamps, so channels may go above 1.
void add(Pixel& p, Vec3 c) {
  p.r += c.x;
  p.g += c.y;
  p.b += c.z;
}

struct Orbit {
  double a, b;  // semi-axes, pixels
};

// Signed distance, in pixels, to an axis-aligned ellipse, by its first-order estimate.
double ellipse_distance(double x, double y, const Orbit& o) {
  // f is 0 on the ellipse, and dividing it by its gradient's length gives the distance near the
  // curve: for a = 150, b = 40 and the point (160, 0), f = 0.138 and the gradient is 0.0142, about
  // 9.7 pixels against the true 10.
  const double f = (x * x) / (o.a * o.a) + (y * y) / (o.b * o.b) - 1.0;
  const double gx = 2 * x / (o.a * o.a), gy = 2 * y / (o.b * o.b);
  // The floor keeps the centre, where the gradient vanishes, from dividing by zero.
  return f / std::max(std::sqrt(gx * gx + gy * gy), 1e-9);
}

struct Planet {
  int orbit;
  double angle;   // position along the orbit, radians
  double radius;  // pixels
  Vec3 colour;
  bool ring;
};

}  // namespace

Raster make_logo(int width, int height, const std::string& font_file) {
  Raster img(width, height);
  // The sun sits at the horizontal middle, about a third of the way down.
  const double sx = width * 0.5, sy = height * 0.32;  // the sun
  const double tilt = -9.0 * std::numbers::pi / 180.0;
  const double ct = std::cos(tilt), st = std::sin(tilt);
  // Every size is given for a 1280-pixel-wide picture and multiplied by scale, so other widths
  // keep the composition.
  const double scale = width / 1280.0;
  const Orbit orbits[] = {{150 * scale, 40 * scale}, {250 * scale, 68 * scale},
                          {370 * scale, 100 * scale}, {500 * scale, 136 * scale}};
  const Planet planets[] = {
      {0, 2.5, 8 * scale, {0.75, 0.35, 0.15}, false},
      {1, 0.45, 13 * scale, {0.15, 0.55, 0.65}, false},
      {2, 3.65, 20 * scale, {0.80, 0.65, 0.40}, true},
      {3, 5.75, 11 * scale, {0.45, 0.60, 0.95}, false},
  };
  const Noise3 wisps(0x10a0u), wisp_hue(0x10a1u);

  // Sky, orbits and sun, pixel by pixel.
  parallel_rows(height, [&](int y) {
    for (int x = 0; x < width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double u = px / width, v = py / height;
      Pixel& p = img.at(x, y);
      const double dxs = px - sx, dys = py - sy;
      // rs is the distance from the sun in 1280-wide units, so the glow and core falloffs look the
      // same at any width.
      const double rs = std::sqrt(dxs * dxs + dys * dys) / scale;
      // Deep blue-black, warming towards the sun.
      Vec3 sky = mix(Vec3{0.0006, 0.0008, 0.0025}, Vec3{0.0030, 0.0025, 0.0100}, 1.0 - v);
      sky = sky + Vec3{0.016, 0.009, 0.020} * std::exp(-rs / 380.0);
      // Multiplying u by the aspect ratio keeps the noise cells square, about four per picture
      // height.
      const Vec3 q{u * 4.0 * width / height, v * 4.0, 0.3};
      const double cloud = smoothstep(-0.05, 0.55, wisps.fbm(q, 6, 0.55));
      const double hue = smoothstep(-0.3, 0.3, wisp_hue.fbm(q * 0.5, 3));
      sky = sky + mix(Vec3{0.004, 0.014, 0.026}, Vec3{0.022, 0.005, 0.024}, hue) * cloud;
      // Stars: one candidate per 11-pixel cell.
      const int cell = 11;
      // A star may sit anywhere in its cell, so the 3x3 neighbourhood is visited to catch stars
      // whose blur crosses a cell border.
      const int cx = x / cell, cy = y / cell;
      for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
          const uint32_t key = hash32(static_cast<uint32_t>(cx + ox), static_cast<uint32_t>(cy + oy), 0x5a5u);
          // About 26 % of cells hold a star.
          if (hash01(key) > 0.26) continue;
          const double stx = (cx + ox + hash01(key, 1)) * cell;
          const double sty = (cy + oy + hash01(key, 2)) * cell;
          const double b = hash01(key, 3);
          // The fifth power makes most stars faint and a few bright: b = 0.5 gives a flux of about
          // 0.015 + 0.027 = 0.042.
          const double flux = 0.015 + 0.85 * b * b * b * b * b;
          const double sig = 0.55 + 0.6 * b * b;
          const double d2 = (px - stx) * (px - stx) + (py - sty) * (py - sty);
          const Vec3 tint = hash01(key, 4) < 0.5 ? Vec3{1.0, 0.9, 0.8} : Vec3{0.8, 0.88, 1.0};
          sky = sky + tint * (flux * std::exp(-d2 / (2 * sig * sig)));
        }
      }
      p = {sky.x, sky.y, sky.z, 1.0};
      // Orbits, in the tilted frame of the system.
      const double ex = ct * dxs + st * dys, ey = -st * dxs + ct * dys;
      for (const Orbit& o : orbits) {
        const double d = std::abs(ellipse_distance(ex, ey, o));
        // A line about 1.1 * scale pixels either side of the curve: at scale 1, coverage is 1 up
        // to d = 0.6 and 0 from d = 1.6.
        const double cover = clamp01(1.1 * scale + 0.5 - d);
        // Fainter behind the sun, where the far side of the plane lies.
        const double depth = ey < 0 ? 0.45 : 1.0;
        if (cover > 0) over(p, {0.30, 0.42, 0.75}, 0.55 * cover * depth);
      }
      // The sun: a hot core and two layers of glow.
      const double core = clamp01(26.0 - rs + 0.5);
      const Vec3 glow = Vec3{1.0, 0.72, 0.38} * (0.55 * std::exp(-rs / 38.0)) +
                        Vec3{0.9, 0.45, 0.25} * (0.18 * std::exp(-rs / 120.0));
      add(p, glow);
      // Glow is added first and the core laid over it, so inside the disc the flat core colour
      // wins.
      over(p, {1.0, 0.95, 0.85}, core);
    }
  });

  // Planets, shaded from the sun, each with its own coverage edge.
  for (const Planet& pl : planets) {
    const Orbit& o = orbits[pl.orbit];
    const double lx = o.a * std::cos(pl.angle), ly = o.b * std::sin(pl.angle);
    // The place on the orbit is rotated back by the inverse of the tilt used for the orbits, so
    // the planet lands on its drawn ellipse.
    const double cx = sx + ct * lx - st * ly, cy = sy + st * lx + ct * ly;
    const double ring_a = pl.radius * 2.1, ring_b = pl.radius * 0.55;
    auto draw_ring = [&](bool front) {
      // The box reaches 3 pixels past the ring's long semi-axis to hold its antialiased edge.
      const double reach = ring_a + 3;
      for (int y = int(cy - reach); y <= int(cy + reach); ++y) {
        for (int x = int(cx - reach); x <= int(cx + reach); ++x) {
          if (x < 0 || y < 0 || x >= width || y >= height) continue;
          const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
          const double rx = ct * dx + st * dy, ry = -st * dx + ct * dy;
          // The half with ry > 0 is the front; drawing the back half before the disc and the front
          // half after it lets the ring pass behind and then in front of the planet.
          if ((ry > 0) != front) continue;
          const double d = std::abs(ellipse_distance(rx, ry, {ring_a, ring_b}));
          const double cover = clamp01(1.8 * scale + 0.5 - d);
          if (cover > 0) over(img.at(x, y), {0.75, 0.65, 0.48}, 0.8 * cover);
        }
      }
    };
    if (pl.ring) draw_ring(false);
    Vec3 to_sun = normalize({sx - cx, sy - cy, 0.0});
    // Tipping the sun direction 0.35 out of the picture plane lights part of the face towards the
    // viewer too.
    to_sun = normalize(to_sun + Vec3{0, 0, 0.35});
    for (int y = int(cy - pl.radius - 2); y <= int(cy + pl.radius + 2); ++y) {
      for (int x = int(cx - pl.radius - 2); x <= int(cx + pl.radius + 2); ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const double dx = (x + 0.5 - cx) / pl.radius, dy = (y + 0.5 - cy) / pl.radius;
        const double r = std::sqrt(dx * dx + dy * dy);
        // Coverage falls from 1 to 0 within about a pixel around the disc's edge.
        const double cover = clamp01((1.0 - r) * pl.radius + 0.5);
        if (cover <= 0) continue;
        // The disc is shaded as the near hemisphere of a sphere, with n its normal here.
        const Vec3 n{dx, dy, std::sqrt(std::max(0.0, 1.0 - r * r))};
        // Lambert shading towards the sun, plus 0.03 so the night side is not black.
        const double lit = 0.03 + std::max(0.0, dot(n, to_sun));
        over(img.at(x, y), pl.colour * lit, cover);
      }
    }
    if (pl.ring) draw_ring(true);
  }

  // The name with a blue glow beneath it and a fading line under it. The loading screen
  // shows this picture in the middle half of the screen and draws its progress bar across
  // rows 76 % to 80 % of it, so the name and its line stay above 74 %.
  const int text_px = static_cast<int>(std::lround(150 * scale));
  // For 1280 x 720 the baseline is at row 489.6 and the underline 26 rows lower at 515.6, about
  // 71.6 % of the height, inside the 74 % limit.
  const double baseline = height * 0.68;
  const Mask text = set_text(width, height, font_file, "ZENDRIFT", text_px,
                             static_cast<int>(std::lround(24 * scale)), width * 0.5, baseline);
  const Mask halo = blur(text, static_cast<int>(std::lround(9 * scale)));
  // top stands for the cap height at 0.73 of the pixel size; the fill shades from white at top to
  // blue at the baseline.
  const double top = baseline - text_px * 0.73;
  parallel_rows(height, [&](int y) {
    for (int x = 0; x < width; ++x) {
      Pixel& p = img.at(x, y);
      // The halo is added before the letters are laid over it, so it shows only around them.
      add(p, Vec3{0.10, 0.30, 1.0} * (0.9 * halo.get(x, y)));
      const double t = clamp01((y + 0.5 - top) / (baseline - top));
      over(p, mix(Vec3{0.97, 0.98, 1.0}, Vec3{0.45, 0.68, 1.0}, t), text.get(x, y));
      const double line_y = baseline + 26 * scale;
      const double line = clamp01(1.0 * scale + 0.5 - std::abs(y + 0.5 - line_y));
      // along is 0 in the middle and 1 at 30 % of the width either side; the line fades as 1 -
      // along^2 and stops there.
      const double along = std::abs((x + 0.5) / width - 0.5) / 0.3;
      if (line > 0 && along < 1) add(p, Vec3{0.35, 0.55, 1.0} * (line * (1 - along * along)));
      // A gentle vignette draws the eye to the middle.
      const double vx = (x + 0.5) / width - 0.5, vy = (y + 0.5) / height - 0.5;
      // Darkens by up to 55 %, easing in between 0.25 and 0.75 of the picture's size from its
      // centre.
      const double vig = 1.0 - 0.55 * smoothstep(0.25, 0.75, std::sqrt(vx * vx + vy * vy));
      // Alpha is set back to 1 so the picture stays opaque.
      p = {p.r * vig, p.g * vig, p.b * vig, 1.0};
    }
  });
  return img;
}

}  // namespace assetgen
