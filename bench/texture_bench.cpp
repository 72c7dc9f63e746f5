// Time to prefilter a 512 x 512 specular cube map into its roughness mip chain (10
// levels, six faces each), the one-off cost the 3D renderer pays at start-up. Needs a
// display: run it under xvfb-run.
#include <GL/glew.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "platform/window.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/texture/texturecube.h"
#include "util/gl_window.h"

namespace fs = std::filesystem;

int main() {
  std::string error;
  if (!OpenGLWindow("texture bench", 640, 480, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  // Six noisy faces and the prefilter shaders in a scratch folder read as loose files.
  const fs::path repo = fs::path(__FILE__).parent_path().parent_path();
  const fs::path work = fs::temp_directory_path() / ("oxtrelle_texture_bench_" + std::to_string(getpid()));
  fs::create_directories(work / "data/util/texture");
  for (const char* shader : {"texture_cube_mip_maps.vert", "texture_cube_mip_maps.frag"}) {
    fs::copy_file(repo / "data/util/texture" / shader, work / "data/util/texture" / shader);
  }
  fs::current_path(work);
  constexpr int size = 512;
  std::mt19937 rng(7);
  std::vector<unsigned char> pixels(size * size * 3);
  for (const char* word : {"negx", "posx", "negy", "posy", "negz", "posz"}) {
    for (auto& b : pixels) b = static_cast<unsigned char>(rng() & 0xFF);
    stbi_write_png((std::string("specular_") + word + ".png").c_str(), size, size, 3,
                   pixels.data(), size * 3);
  }
  SetDataFileMode(DataFileModeLoose);

  constexpr int runs = 5;
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    TextureCube cube("specular_", "png", true, true);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    cube.create_prefiltered_mipmaps();
    glFinish();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::printf("run %d: %.3f s\n", run + 1, seconds.back());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("prefilter 512x512 cube (10 levels): median %.3f s, best %.3f s over %d runs\n",
              seconds[runs / 2], seconds.front(), runs);

  ReleaseSharedGLResources();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
