// Paints the images, textures and cube maps of the asset tree into a data/ folder.
// Every file is a pure function of this program's source and the font it is given, so a
// rebuild from clean produces the same bytes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "brdf_lut.h"
#include "logo.h"
#include "planets.h"
#include "rings.h"
#include "raster.h"
#include "recycling.h"
#include "sky.h"
#include "sprites.h"

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

constexpr int kSkyFace = 512;      // the largest face the cube loader's users expect
constexpr int kDiffuseFace = 32;   // irradiance varies slowly; small faces suffice
constexpr int kDiffuseSource = 64; // the sky is box-filtered to this before convolving
// Each entry of the 512 x 512 BRDF table averages 1024 importance samples.
constexpr int kLutSize = 512;
constexpr int kLutSamples = 1024;

// Gamma-encodes each colour into three bytes, keeping the face's pixel order.
std::vector<uint8_t> face_bytes(const std::vector<Vec3>& face) {
  std::vector<uint8_t> out;
  out.reserve(face.size() * 3);
  for (const Vec3& c : face) {
    out.push_back(encode_gamma(c.x));
    out.push_back(encode_gamma(c.y));
    out.push_back(encode_gamma(c.z));
  }
  return out;
}

// Writes six PNGs, naming each by appending its kFaceWords entry to base, which is a file-name
// prefix rather than a folder.
void write_sky(const fs::path& base, const CubeFaces& faces, int size) {
  for (int f = 0; f < 6; ++f) {
    write_png(base.string() + kFaceWords[f] + ".png", size, size, 3, face_bytes(faces[f]));
  }
}

// Box-filters each face down by an integer factor, averaging linear radiance.
CubeFaces shrink(const CubeFaces& faces, int size, int target) {
  // k is the side of the box: shrinking 512 to 64 gives k = 8, averaging 64 texels into each
  // output texel.
  const int k = size / target;
  CubeFaces out;
  for (int f = 0; f < 6; ++f) {
    out[f].resize(size_t(target) * target);
    for (int y = 0; y < target; ++y) {
      for (int x = 0; x < target; ++x) {
        Vec3 sum{};
        for (int j = 0; j < k; ++j) {
          for (int i = 0; i < k; ++i) sum = sum + faces[f][size_t(y * k + j) * size + x * k + i];
        }
        // Averaging happens before gamma encoding, so it is the mean of the values and not of the
        // encoded bytes.
        out[f][size_t(y) * target + x] = sum * (1.0 / (k * k));
      }
    }
  }
  return out;
}

// Settings shared by every group: out is required, and font is checked only by the groups that set
// text.
struct Options {
  fs::path out;
  std::string font;
};

void logo(const Options& o) {
  // Checked before any painting, so a missing font stops the group before it writes anything.
  if (o.font.empty()) fail("the logo needs --font");
  const Raster img = make_logo(1280, 720, o.font);
  write_png(o.out / "common/images/zendrift_logo_16_9.png", 1280, 720, 3, to_bytes(img, 3));
}

void sprites(const Options& o) {
  const Raster particle = make_round_particle(256);
  write_png(o.out / "common/images/own_particle_256.png", 256, 256, 4, to_bytes(particle, 4));
  const Raster smoke = make_smoke_puff(256);
  write_png(o.out / "effects/particle_emitter/smoke_particle_transparent.png", 256, 256, 4,
            to_bytes(smoke, 4));
  const Raster flames = make_flames(512);
  write_jpg(o.out / "effects/firesl/flames.jpg", 512, 512, to_bytes(flames, 3));
}

void rings(const Options& o) {
  write_png(o.out / "scenes/gh22planetribbons/ringtex2.png", 256, 256, 4,
            to_bytes(make_ring_texture(256), 4));
}

void brdf(const Options& o) {
  write_png(o.out / "objects3d/textures/brdfLUT.png", kLutSize, kLutSize, 3,
            make_brdf_lut(kLutSize, kLutSamples));
}

void sky_desat(const Options& o) {
  write_sky(o.out / "effects/skybox/spacescape_desat_nebula_complex/desat_nebula_complex_",
            render_sky(SkyStyle::DesatNebula, kSkyFace), kSkyFace);
}

// The lightened sky is what the renderer prefilters for specular light, so the diffuse
// map is convolved from the same radiance to keep both halves of the lighting agreeing.
void sky_lightened(const Options& o) {
  const CubeFaces sky = render_sky(SkyStyle::DesatNebulaLightened, kSkyFace);
  write_sky(o.out / "effects/skybox/spacescape_desat_lightened_nebula_complex/desat_nebula_complex_",
            sky, kSkyFace);
  // The sky is box-filtered from 512 to 64 per face before the convolution that yields the
  // 32-texel irradiance faces.
  const CubeFaces irradiance = convolve_irradiance(shrink(sky, kSkyFace, kDiffuseSource),
                                                   kDiffuseSource, kDiffuseFace);
  const fs::path base = o.out / "objects3d/environments/doge2/diffuse/diffuse_";
  for (int f = 0; f < 6; ++f) {
    // Irradiance is stored as floats in HDR files, with no gamma encoding or 8-bit rounding.
    std::vector<float> rgb;
    rgb.reserve(irradiance[f].size() * 3);
    for (const Vec3& c : irradiance[f]) {
      rgb.push_back(static_cast<float>(c.x));
      rgb.push_back(static_cast<float>(c.y));
      rgb.push_back(static_cast<float>(c.z));
    }
    write_hdr(base.string() + kFaceWords[f] + ".hdr", kDiffuseFace, kDiffuseFace, rgb);
  }
}

void sky_purple(const Options& o) {
  write_sky(o.out / "effects/skybox/spacescape_purple_nebula_complex/purple_nebula_complex_",
            render_sky(SkyStyle::PurpleNebula, kSkyFace), kSkyFace);
}

void sky_night(const Options& o) {
  write_sky(o.out / "skybox/unity/Dark Night Part-2/DN2_05/Texture_flipped_horizontal/DN2_5_",
            render_sky(SkyStyle::NightHorizon, kSkyFace), kSkyFace);
}

void planets(const Options& o) {
  // Two folders that differ only in the case of one letter: both are read.
  write_png(o.out / "common/Textures/TexturesForPlanets-GasGiantPack/Gaseous4.png", 1024, 512,
            3, to_bytes(make_gas_giant(1024, 512), 3));
  write_png(o.out / "common/textures/TexturesForPlanets-CloudsPack/Clouds2.png", 1024, 512, 4,
            to_bytes(make_cloud_layer(1024, 512), 4));
}

void panel(const Options& o) {
  const fs::path dir = o.out / "materials/korvane07_pbr_material/textures";
  write_jpg(dir / "d880mat_normal.jpeg", 512, 512, to_bytes(make_panel_normal(512), 3, false));
  write_png(dir / "d880mat_metallicRoughness.png", 512, 512, 3,
            to_bytes(make_panel_metal_rough(512), 3, false));
  write_jpg(dir / "d880mat_baseColor.jpeg", 512, 512, to_bytes(make_panel_base_color(512), 3));
}

// Writes the bytes unchanged after creating the folders; a failed open, a short write or a failed
// close each end in fail().
void write_raw(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    fail("cannot write " + file.string());
}

// The recycling-train production: raw pictures, floor, bins, sprites and the moon.
void recycling(const Options& o) {
  if (o.font.empty()) fail("the raw logo needs --font");
  const fs::path qrt = o.out / "scenes/qrt20";
  // The raw picture is 300 x 80 and uses the same font as the logo.
  write_raw(qrt / "textbigsprite/zendrift.raw", make_raw_logo(300, 80, o.font));
  write_raw(qrt / "textbigsprite/zendis.raw", make_raw_tile(256));
  const fs::path asphalt = o.out / "materials/asphalt13";
  const char* maps[4] = {"Asphalt13_diffuse_4k.jpg", "Asphalt_13_normal_4k.jpg",
                         "Asphalt_13_roughness__4k.jpg", "Asphalt_13_ao_4k.jpg"};
  // Only the first map, kind 0, passes true as to_bytes's third argument.
  for (int kind = 0; kind < 4; ++kind)
    write_jpg(asphalt / maps[kind], 512, 512, to_bytes(make_asphalt(512, kind), 3, kind == 0));
  write_jpg(qrt / "recycling/white_on_green.jpg", 256, 256, to_bytes(make_bin_label(256), 3));
  write_jpg(qrt / "recycling/white_on_green_metallic-roughness.jpg", 256, 256,
            to_bytes(make_bin_metal_rough(256), 3, false));
  const char* sprites[4] = {"giraff.png", "pipe.png", "pot.png", "stjerne.png"};
  // Each sprite file is painted by make_field_sprite with its index in the array.
  for (int i = 0; i < 4; ++i)
    write_png(qrt / "kelpa/rastafield" / sprites[i], 256, 256, 4, to_bytes(make_field_sprite(256, i), 4));
  // As wide as the production's 21:9 frame: the picture display fills the frame with it
  // instead of showing a small boxed picture between black bars.
  write_png(qrt / "kyr_maane.png", 1792, 768, 3, to_bytes(make_moon_picture(1792, 768), 3));
}

// Built once on first use; being a std::map it is ordered by name, so usage lists the groups
// alphabetically and all runs them in that order.
const std::map<std::string, std::function<void(const Options&)>>& groups() {
  static const std::map<std::string, std::function<void(const Options&)>> g = {
      {"logo", logo},           {"sprites", sprites},           {"brdf", brdf},
      {"sky-desat", sky_desat}, {"sky-lightened", sky_lightened}, {"sky-purple", sky_purple},
      {"sky-night", sky_night}, {"planets", planets},            {"panel", panel},
      {"rings", rings},         {"recycling", recycling},
  };
  return g;
}

// Prints the usage line and every group name; the defaults suit errors (stderr, exit code 2), and
// --help passes stdout and 0.
int usage(std::FILE* to = stderr, int code = 2) {
  std::fprintf(to,
               "usage: oxtrelle-assetgen --out DATA_DIR [--font FILE] GROUP...\n"
               "groups: all");
  for (const auto& [name, fn] : groups()) std::fprintf(to, " %s", name.c_str());
  std::fprintf(to, "\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  std::vector<std::string> wanted;
  // Options and group names may come in any order, and a later --out or --font replaces an earlier
  // one.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return usage(stdout, 0);
    // A --out or --font with no value after it is not a group name, so it falls through to usage.
    if (a == "--out" && i + 1 < argc) {
      opts.out = argv[++i];
    } else if (a == "--font" && i + 1 < argc) {
      opts.font = argv[++i];
    } else if (a == "all") {
      // all appends every group, so also naming a group runs it twice.
      for (const auto& [name, fn] : groups()) wanted.push_back(name);
    } else if (groups().count(a)) {
      wanted.push_back(a);
    } else {
      return usage();
    }
  }
  // An output folder and at least one group are both required.
  if (opts.out.empty() || wanted.empty()) return usage();
  // Groups run only after every argument has parsed, in the order they were named, so a bad
  // argument anywhere writes nothing.
  for (const std::string& name : wanted) groups().at(name)(opts);
  return 0;
}
