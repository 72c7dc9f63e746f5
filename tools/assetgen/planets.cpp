/*
 * Paints the planet and panel textures into float Rasters. The gas giant and cloud layer are
 * equirectangular sphere maps: each pixel is turned into a point on the unit sphere by
 * sphere_point and noise is sampled there, so the left and right edges meet. The panel normal,
 * metal-rough and base-colour maps all read the same panel_height field, and the last two share
 * the wear noise seed and scale, so seams, rivets and scuffs line up across the three pictures.
 * Every generator fills rows through parallel_rows, and each row's lambda writes only the pixels
 * of its own row.
 */
#include "planets.h"

#include <cmath>

#include "noise.h"

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The point of the unit sphere that an equirectangular pixel shows, so that noise
// sampled there wraps around the planet without a seam.
Vec3 sphere_point(int x, int y, int width, int height) {
  // Longitude is taken at pixel centres: with width 512, x = 0 gives lon = 0.5/512·2π ≈ 0.006, and
  // the last column ends just short of 2π, so the two edges sample neighbouring longitudes.
  const double lon = (x + 0.5) / width * 2.0 * kPi;
  // Latitude runs from just under +π/2 at the top row to just over −π/2 at the bottom, so image y
  // grows southward and the returned point uses y as its up axis.
  const double lat = kPi * (0.5 - (y + 0.5) / height);
  return {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
}

}  // namespace

Raster make_gas_giant(int width, int height) {
  Raster img(width, height);
  const Noise3 turbulence(0x6a5u), bands(0x6a6u), fine(0x6a7u);
  const Vec3 palette[] = {{0.80, 0.62, 0.42}, {0.93, 0.85, 0.70}, {0.62, 0.38, 0.22},
                          {0.88, 0.74, 0.55}, {0.50, 0.30, 0.20}, {0.95, 0.90, 0.80}};
  constexpr int kColours = 6;
  parallel_rows(height, [&](int y) {
    for (int x = 0; x < width; ++x) {
      const Vec3 p = sphere_point(x, y, width, height);
      // Latitude bent by turbulence, stronger near the equator where the winds shear.
      const double shear = 1.0 - std::abs(p.y) * 0.6;
      const double warp = turbulence.fbm(p * 3.0, 5, 0.55) * 0.09 * shear;
      double lat = p.y + warp;
      // A storm: an oval eddy south of the equator swirls the bands around it.
      const Vec3 storm_centre = normalize(Vec3{0.55, -0.33, 0.77});
      const double ds = std::sqrt(dot(p - storm_centre, p - storm_centre));
      // Gaussian falloff with sigma 0.07: at ds = 0.07 storm ≈ 0.61, and by ds = 0.21 it is about
      // 0.011.
      const double storm = std::exp(-ds * ds / (2 * 0.07 * 0.07));
      // The angle round the storm centre is doubled, so latitude is pushed up on two opposite
      // sides and down on the other two, by at most 0.05.
      lat += storm * 0.05 * std::sin(std::atan2(p.z - storm_centre.z, p.x - storm_centre.x) * 2);
      // The +10 offset lifts b above zero for latitudes near −1 (−7.5 + 10 = 2.5), so floor(b) %
      // kColours stays non-negative; without noise, lat 0 gives b = 10 and i0 = 4.
      const double b = (lat * 7.5 + bands.fbm(Vec3{lat * 4, 0.3, 0.7}, 3) * 0.6) + 10.0;
      const int i0 = int(std::floor(b)) % kColours;
      // Only the middle half of each band blends: a fraction below 0.25 keeps palette[i0], and one
      // above 0.75 is fully the next colour.
      const double f = smoothstep(0.25, 0.75, b - std::floor(b));
      // The % wraps the last palette entry into the first, so band 5 blends into band 0.
      Vec3 c = mix(palette[i0], palette[(i0 + 1) % kColours], f);
      c = c * (0.9 + 0.12 * fine.fbm(p * 18.0, 3, 0.5));
      c = mix(c, Vec3{0.75, 0.32, 0.18}, storm * 0.8);
      // Linear light for the encoder.
      img.at(x, y) = {std::pow(clamp01(c.x), 2.2), std::pow(clamp01(c.y), 2.2),
                      std::pow(clamp01(c.z), 2.2), 1.0};
    }
  });
  return img;
}

// Coverage goes into alpha, while the colour stays a light grey that brightens with density from
// 0.85 to 1.
Raster make_cloud_layer(int width, int height) {
  Raster img(width, height);
  const Noise3 cover(0xc10u), wisp(0xc11u);
  parallel_rows(height, [&](int y) {
    for (int x = 0; x < width; ++x) {
      const Vec3 p = sphere_point(x, y, width, height);
      // Streaks run east-west: squash the noise along the latitude.
      const Vec3 q{p.x * 2.2, p.y * 6.0, p.z * 2.2};
      // The wisp noise shifts the lookup only along x, bending the streaks without breaking their
      // east-west run.
      const double n = cover.fbm(q + Vec3{wisp.fbm(p * 5.0, 3) * 0.6, 0, 0}, 6, 0.55);
      // Cloud starts where n + 0.08 passes 0.02 and is full density from 0.45; alpha then tops out
      // at 0.9.
      const double density = smoothstep(0.02, 0.45, n + 0.08);
      const double shade = 0.85 + 0.15 * density;
      img.at(x, y) = {shade, shade, shade, clamp01(density * 0.9)};
    }
  });
  return img;
}

namespace {

// Height field of the panel: 4 x 4 plates with bevelled seams and a ring of rivets.
double panel_height(double u, double v) {
  constexpr int kPlates = 4;
  // Each plate spans a quarter of the unit square; fu and fv are the position inside the current
  // plate, from 0 to 1.
  const double pu = u * kPlates, pv = v * kPlates;
  const double fu = pu - std::floor(pu), fv = pv - std::floor(pv);
  // edge is the distance to the nearest plate border, so h climbs from 0 at a seam to 1 once edge
  // reaches 0.04 of a plate.
  const double edge = std::min(std::min(fu, 1.0 - fu), std::min(fv, 1.0 - fv));
  double h = smoothstep(0.0, 0.04, edge);  // bevel down into the seam
  // Rivets along the plate borders.
  for (int side = 0; side < 4; ++side) {
    for (int k = 1; k < 6; ++k) {
      const double t = k / 6.0;
      // Sides 0 and 1 place five rivets along the bottom and top of the plate (ry 0.07 or 0.93),
      // sides 2 and 3 along the left and right; k / 6 spaces them from 1/6 to 5/6.
      const double rx = side < 2 ? t : (side == 2 ? 0.07 : 0.93);
      const double ry = side < 2 ? (side == 0 ? 0.07 : 0.93) : t;
      const double d2 = (fu - rx) * (fu - rx) + (fv - ry) * (fv - ry);
      const double r = 0.018;
      // A hemispherical bump of radius 0.018 plate widths. Rivets sit where edge > 0.04, so h is
      // already 1 there and a rivet top reaches 1.6.
      if (d2 < r * r) h += 0.6 * std::sqrt(1.0 - d2 / (r * r));
    }
  }
  return h;
}

}  // namespace

Raster make_panel_normal(int size) {
  Raster img(size, size);
  const Noise3 dents(0xd880u, 8, 8);
  // e is one texel. Heights at u ± e and v ± e are computed directly rather than read from
  // neighbouring pixels, so each row stays independent.
  const double e = 1.0 / size;
  auto height = [&](double u, double v) {
    return panel_height(u, v) * 0.02 + dents.fbm({u * 8, v * 8, 0.5}, 3, 0.5) * 0.0015;
  };
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      // v is flipped so that it grows upward from the bottom row, and dy is the slope in that
      // upward direction.
      const double u = (x + 0.5) / size, v = 1.0 - (y + 0.5) / size;
      const double dx = (height(u + e, v) - height(u - e, v)) / (2 * e);
      const double dy = (height(u, v + e) - height(u, v - e)) / (2 * e);
      // The normal of the surface z = h(u, v) is (−∂h/∂u, −∂h/∂v, 1) before normalising; a flat
      // plate gives (0, 0, 1), which encodes as 0.5, 0.5, 1.0.
      const Vec3 n = normalize(Vec3{-dx, -dy, 1.0});
      img.at(x, y) = {0.5 + 0.5 * n.x, 0.5 + 0.5 * n.y, 0.5 + 0.5 * n.z, 1.0};
    }
  });
  return img;
}

Raster make_panel_metal_rough(int size) {
  Raster img(size, size);
  const Noise3 wear(0xd881u, 6, 6);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size, v = 1.0 - (y + 0.5) / size;
      const double h = panel_height(u, v);
      const double scuff = 0.5 + 0.5 * wear.fbm({u * 6, v * 6, 0.2}, 4, 0.55);
      // Seams are rough and dull, plates brushed metal with worn patches.
      const double seam = 1.0 - clamp01(h);
      // With scuff 0.5, a plate gets roughness 0.405 and metalness 0.775, and a seam gets
      // roughness 0.855 and metalness 0.175.
      const double roughness = clamp01(0.28 + 0.25 * scuff + 0.45 * seam);
      const double metal = clamp01(0.85 - 0.6 * seam - 0.15 * scuff);
      // Red is not part of this layout and is set to 1.
      img.at(x, y) = {1.0, roughness, metal, 1.0};
    }
  });
  return img;
}

Raster make_panel_base_color(int size) {
  Raster img(size, size);
  // Same seed and lookup scale as the metal-rough map, so its worn patches fall in the same
  // places.
  const Noise3 wear(0xd881u, 6, 6);
  const Noise3 grain(0xd882u, 64, 4);
  const Vec3 brass{0.78, 0.52, 0.22}, bright{0.95, 0.8, 0.5}, seam_colour{0.06, 0.04, 0.03};
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size, v = 1.0 - (y + 0.5) / size;
      const double h = panel_height(u, v);
      const double scuff = 0.5 + 0.5 * wear.fbm({u * 6, v * 6, 0.2}, 4, 0.55);
      // Grain is sampled 64 times across u but only 4 across v, stretching it into streaks along
      // u.
      const double brush = 0.5 + 0.5 * grain.fbm({u * 64, v * 4, 0.7}, 2, 0.5);
      // h − 1 is 0 on plates and up to 0.6 on rivets, so rivet heads lean toward the bright brass.
      Vec3 c = mix(brass, bright, clamp01(0.2 + 0.6 * scuff + 0.3 * (h - 1.0)));
      c = c * (0.85 + 0.15 * brush);
      // As h falls toward 0 inside a seam, the colour fades to the dark seam colour.
      c = mix(seam_colour, c, clamp01(h));
      img.at(x, y) = {c.x, c.y, c.z, 1.0};
    }
  });
  return img;
}

}  // namespace assetgen
