#include "sky.h"

#include <cmath>
#include <numbers>

#include "noise.h"

namespace assetgen {

Vec3 cube_direction(int face, double s, double t) {
  const double sc = 2.0 * s - 1.0, tc = 2.0 * t - 1.0;
  switch (face) {
    case 0: return normalize({-1.0, -tc, sc});   // -X
    case 1: return normalize({1.0, -tc, -sc});   // +X
    case 2: return normalize({sc, -1.0, -tc});   // -Y
    case 3: return normalize({sc, 1.0, tc});     // +Y
    case 4: return normalize({-sc, -tc, -1.0});  // -Z
    default: return normalize({sc, -tc, 1.0});   // +Z
  }
}

namespace {

constexpr Vec3 kLuma{0.2126, 0.7152, 0.0722};

Vec3 saturate(Vec3 c, double amount) {
  const double l = dot(c, kLuma);
  return mix(Vec3{l, l, l}, c, amount);
}

// Star colour from a temperature-like parameter: 0 orange-red, 0.5 white, 1 blue-white.
Vec3 star_tint(double k) {
  if (k < 0.5) return mix(Vec3{1.0, 0.62, 0.38}, Vec3{1.0, 0.97, 0.92}, k * 2.0);
  return mix(Vec3{1.0, 0.97, 0.92}, Vec3{0.70, 0.80, 1.0}, (k - 0.5) * 2.0);
}

struct StarLayer {
  double cells;     // lattice cells per unit radius: more cells, more stars
  double chance;    // share of cells that hold a star
  double sigma;     // angular radius of the core, radians
  double flux_min;  // peak brightness range; brightness is skewed towards the minimum
  double flux_max;
  double halo;      // share of the flux spread into a wide halo (bright stars only)
};

struct NebulaLook {
  uint32_t seed;
  Vec3 tint_a, tint_b, highlight;
  Vec3 background;
  double saturation;
  double brightness;
  double coverage;  // shifts how much of the sky the clouds cover
  double lift;      // added to every channel (the lightened variant)
  double gain;      // overall multiplier applied after the lift
};

class SkyModel {
 public:
  SkyModel(SkyStyle style) : _style(style), _look(look_for(style)),
      _warp_x(_look.seed + 1), _warp_y(_look.seed + 2), _warp_z(_look.seed + 3),
      _cloud(_look.seed + 4), _ridge(_look.seed + 5), _dust(_look.seed + 6),
      _hue(_look.seed + 7), _mask(_look.seed + 8) {}

  Vec3 radiance(Vec3 dir, double texel_angle) const {
    Vec3 c = _style == SkyStyle::NightHorizon ? night(dir) : nebula(dir);
    c = c + stars(dir, texel_angle);
    c = Vec3{c.x + _look.lift, c.y + _look.lift, c.z + _look.lift} * _look.gain;
    return {clamp01(c.x), clamp01(c.y), clamp01(c.z)};
  }

 private:
  static NebulaLook look_for(SkyStyle style) {
    switch (style) {
      case SkyStyle::DesatNebula:
        return {0x51a7u, {0.55, 0.62, 0.85}, {0.85, 0.60, 0.55}, {0.95, 0.93, 1.0},
                {0.0012, 0.0014, 0.0022}, 0.45, 0.8, 0.0, 0.0, 1.0};
      case SkyStyle::DesatNebulaLightened:
        return {0x51a7u, {0.55, 0.62, 0.85}, {0.85, 0.60, 0.55}, {0.95, 0.93, 1.0},
                {0.0012, 0.0014, 0.0022}, 0.45, 0.8, 0.0, 0.012, 1.9};
      case SkyStyle::PurpleNebula:
        return {0x9e11u, {0.45, 0.18, 0.80}, {0.90, 0.25, 0.60}, {0.85, 0.75, 1.0},
                {0.0020, 0.0008, 0.0035}, 0.95, 0.9, 0.0, 0.0, 1.0};
      case SkyStyle::NightHorizon:
      default:
        return {0x0d25u, {0.55, 0.65, 0.90}, {0.70, 0.70, 0.80}, {1.0, 1.0, 1.0},
                {0.0, 0.0, 0.0}, 0.6, 0.0, 0.0, 0.0, 1.0};
    }
  }

  Vec3 nebula(Vec3 dir) const {
    const Vec3 p = dir * 1.7;
    // Warping the lookup by another noise field turns round blobs into swirls.
    const Vec3 w{_warp_x.fbm(p, 4), _warp_y.fbm(p + Vec3{5.2, 1.3, 2.8}, 4),
                 _warp_z.fbm(p + Vec3{1.7, 9.2, 4.1}, 4)};
    const Vec3 q = p + w * 1.15;
    const double base = _cloud.fbm(q * 1.3, 6, 0.55);
    double ridge = 1.0 - std::abs(_ridge.fbm(q * 2.4, 5, 0.5) * 1.6);
    ridge = std::pow(clamp01(ridge), 3.0);
    const double dust = smoothstep(0.02, 0.35, _dust.fbm(q * 2.1 + Vec3{3, 3, 3}, 5));
    const double mask = smoothstep(-0.25 - _look.coverage, 0.35, _mask.fbm(p * 0.55, 3));
    const double cloud = smoothstep(-0.2 - _look.coverage, 0.45, base);
    const double density = mask * cloud * (0.55 + 0.7 * ridge) * (1.0 - 0.7 * dust);
    const double hue = smoothstep(-0.35, 0.35, _hue.fbm(p * 0.9 + Vec3{2, 7, 1}, 3));
    Vec3 colour = mix(_look.tint_a, _look.tint_b, hue);
    colour = mix(colour, _look.highlight, clamp01(ridge * cloud * 0.8));
    colour = saturate(colour, _look.saturation);
    // Squared density keeps thin cloud faint and lets the dense cores glow.
    const double glow = _look.brightness * (0.3 * density + 0.7 * density * density);
    return _look.background + colour * glow;
  }

  Vec3 night(Vec3 dir) const {
    const double h = dir.y;
    const double azimuth_glow = 0.5 + 0.5 * dot(normalize({dir.x, 0.0, dir.z + 1e-9}),
                                                normalize({0.6, 0.0, -0.8}));
    const Vec3 zenith{0.0016, 0.0024, 0.0068};
    const Vec3 horizon{0.012, 0.016, 0.034};
    Vec3 sky = mix(horizon, zenith, std::pow(clamp01(h), 0.45));
    // Town light low on one side of the horizon.
    sky = sky + Vec3{0.10, 0.055, 0.025} * (std::exp(-std::max(h, 0.0) / 0.06) *
                                            std::pow(azimuth_glow, 3.0));
    // A faint band of unresolved stars along one great circle.
    const Vec3 band_normal = normalize({0.35, 0.55, 0.76});
    const double across = dot(dir, band_normal);
    const double texture = 0.5 + 0.5 * _cloud.fbm(dir * 3.0, 5, 0.6);
    const double band = std::exp(-across * across / (2 * 0.11 * 0.11)) * texture *
                        (1.0 - 0.7 * smoothstep(0.1, 0.4, _dust.fbm(dir * 4.0, 4)));
    sky = sky + Vec3{0.030, 0.034, 0.045} * (band * smoothstep(0.0, 0.25, h));
    const Vec3 ground{0.0030, 0.0030, 0.0036};
    return mix(ground, sky, smoothstep(-0.015, 0.004, h));
  }

  Vec3 stars(Vec3 dir, double texel_angle) const {
    // Dense faint stars, fewer medium ones and a handful of bright ones with halos.
    static constexpr StarLayer kLayers[] = {
        {150.0, 0.12, 0.0016, 0.015, 0.10, 0.0},
        {48.0, 0.25, 0.0020, 0.10, 0.6, 0.0},
        {13.0, 0.22, 0.0024, 0.6, 1.6, 0.04},
    };
    double visibility = 1.0;
    if (_style == SkyStyle::NightHorizon) visibility = smoothstep(-0.005, 0.2, dir.y);
    if (visibility <= 0.0) return {};
    Vec3 sum{};
    for (uint32_t li = 0; li < 3; ++li) {
      const StarLayer& L = kLayers[li];
      const Vec3 g = dir * L.cells;
      const int gx = static_cast<int>(std::floor(g.x));
      const int gy = static_cast<int>(std::floor(g.y));
      const int gz = static_cast<int>(std::floor(g.z));
      // A star counts only if its point lies within half a cell of the sphere of radius
      // `cells`, which spreads the stars evenly whatever the lattice orientation.
      const double sigma = std::max(L.sigma, 0.6 * texel_angle);
      const double halo_sigma = sigma * 4.0;
      const double reach = (L.halo > 0 ? halo_sigma : sigma) * 4.0;
      const double cos_reach = std::cos(reach);
      for (int dz = -1; dz <= 1; ++dz) {
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t cx = static_cast<uint32_t>(gx + dx);
            const uint32_t cy = static_cast<uint32_t>(gy + dy);
            const uint32_t cz = static_cast<uint32_t>(gz + dz);
            const uint32_t key = hash32(cx, cy, cz, _look.seed * 8u + li);
            if (key * (1.0 / 4294967296.0) >= L.chance) continue;
            const Vec3 point{gx + dx + hash01(key, 1), gy + dy + hash01(key, 2),
                             gz + dz + hash01(key, 3)};
            const double radius = std::sqrt(dot(point, point));
            if (std::abs(radius - L.cells) > 0.5) continue;
            const Vec3 s = point * (1.0 / radius);
            const double c = dot(dir, s);
            if (c < cos_reach) continue;
            const double angle2 = 2.0 * (1.0 - c);
            const double u = hash01(key, 4);
            const double flux = L.flux_min + (L.flux_max - L.flux_min) * u * u * u * u;
            // Widening a star for coarse texels keeps its total light the same.
            const double spread = (L.sigma * L.sigma) / (sigma * sigma);
            double v = (1.0 - L.halo) * std::exp(-angle2 / (2.0 * sigma * sigma)) * spread;
            if (L.halo > 0) v += L.halo * std::exp(-angle2 / (2.0 * halo_sigma * halo_sigma));
            sum = sum + star_tint(hash01(key, 5)) * (flux * v);
          }
        }
      }
    }
    return sum * visibility;
  }

  SkyStyle _style;
  NebulaLook _look;
  Noise3 _warp_x, _warp_y, _warp_z, _cloud, _ridge, _dust, _hue, _mask;
};

const SkyModel& model(SkyStyle style) {
  static const SkyModel models[] = {SkyModel(SkyStyle::DesatNebula),
                                    SkyModel(SkyStyle::DesatNebulaLightened),
                                    SkyModel(SkyStyle::PurpleNebula),
                                    SkyModel(SkyStyle::NightHorizon)};
  return models[static_cast<int>(style)];
}

}  // namespace

Vec3 sky_radiance(SkyStyle style, Vec3 dir, double texel_angle) {
  return model(style).radiance(dir, texel_angle);
}

CubeFaces render_sky(SkyStyle style, int size) {
  CubeFaces faces;
  const double texel_angle = 2.0 / size;  // at the face centre, where texels are widest
  for (int f = 0; f < 6; ++f) {
    faces[f].resize(size_t(size) * size);
    parallel_rows(size, [&, f](int y) {
      for (int x = 0; x < size; ++x) {
        const Vec3 d = cube_direction(f, (x + 0.5) / size, (y + 0.5) / size);
        faces[f][size_t(y) * size + x] = sky_radiance(style, d, texel_angle);
      }
    });
  }
  return faces;
}

CubeFaces convolve_irradiance(const CubeFaces& source, int source_size, int size) {
  struct Sample {
    Vec3 dir;
    Vec3 weighted;  // radiance x solid angle
  };
  std::vector<Sample> samples;
  samples.reserve(size_t(6) * source_size * source_size);
  for (int f = 0; f < 6; ++f) {
    for (int y = 0; y < source_size; ++y) {
      for (int x = 0; x < source_size; ++x) {
        const double u = 2.0 * (x + 0.5) / source_size - 1.0;
        const double v = 2.0 * (y + 0.5) / source_size - 1.0;
        // Solid angle of a face texel: its area over the cube of the distance, cos-corrected.
        const double area = (2.0 / source_size) * (2.0 / source_size);
        const double solid = area / std::pow(1.0 + u * u + v * v, 1.5);
        const Vec3 d = cube_direction(f, (x + 0.5) / source_size, (y + 0.5) / source_size);
        samples.push_back({d, source[f][size_t(y) * source_size + x] * solid});
      }
    }
  }
  CubeFaces out;
  for (int f = 0; f < 6; ++f) {
    out[f].resize(size_t(size) * size);
    parallel_rows(size, [&, f](int y) {
      for (int x = 0; x < size; ++x) {
        const Vec3 n = cube_direction(f, (x + 0.5) / size, (y + 0.5) / size);
        Vec3 sum{};
        for (const Sample& s : samples) {
          const double c = dot(n, s.dir);
          if (c > 0) sum = sum + s.weighted * c;
        }
        out[f][size_t(y) * size + x] = sum * (1.0 / std::numbers::pi);
      }
    });
  }
  return out;
}

}  // namespace assetgen
