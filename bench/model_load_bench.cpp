// Loading the largest generated glTF model from a pack (time, and the memory it takes
// beside its vertex and texture bytes), and the time to generate every model. Needs a
// display: run it under xvfb-run from the repository root (or pass the repository and
// build folders): build/bench/model_load_bench [repo] [build]
#include <GL/glew.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "objects3d/objects3d.h"
#include "support/link_tree.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/gl_window.h"
#include "util/texture/texture.h"

namespace fs = std::filesystem;

namespace {

using testsupport::LinkTree;

// Reads the VmRSS line of /proc/self/status; atol skips the spaces after the 6-character tag and
// stops at " kB", so the result is in KiB, or -1 when no such line is found.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Wall-clock seconds from start to now on the steady clock.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uintmax_t ModelBytes(const fs::path& file) {
  uintmax_t bytes = fs::file_size(file);
  if (file.extension() == ".gltf") {
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      if (entry.path().extension() == ".bin") bytes += fs::file_size(entry.path());
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Both folders are made absolute here because the working directory moves to the scratch folder
  // later, which would break relative paths.
  const fs::path repo = fs::absolute(argc > 1 ? argv[1] : ".");
  const fs::path build = fs::absolute(argc > 2 ? argv[2] : "build");
  std::string error;
  if (!OpenGLWindow("model load bench", 640, 480, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  // Generating every model, three times.
  {
    // The process id in the folder name keeps runs started at the same time from sharing a folder.
    const fs::path out = fs::temp_directory_path() / ("oxtrelle_modelgen_bench_" + std::to_string(getpid()));
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
      // Each run starts from an empty folder, so every run generates every file; remove_all on a
      // missing folder removes nothing and does not fail.
      fs::remove_all(out);
      const auto start = std::chrono::steady_clock::now();
      // Paths are single-quoted for the shell and the tool's output is discarded so only timing is
      // printed.
      const std::string command = "'" + (build / "tools/oxtrelle-modelgen").string() + "' --out '" + out.string() + "' > /dev/null";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "modelgen failed\n");
        return 1;
      }
      runs.push_back(Seconds(start));
    }
    size_t files = 0;
    uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.is_regular_file()) {
        ++files;
        bytes += entry.file_size();
      }
    }
    std::sort(runs.begin(), runs.end());
    // With three sorted runs, runs[1] is the median.
    std::printf("generate all models: median %.3f s over 3 runs (%zu files, %ju bytes)\n", runs[1], files, bytes);
    fs::remove_all(out);
  }

  // The largest model the player reads.
  const fs::path work = fs::temp_directory_path() / ("oxtrelle_model_bench_" + std::to_string(getpid()));
  fs::create_directories(work / "data");
  // The source data and the generated data are both linked under one data folder, so the player's
  // relative "data/..." paths reach files from either tree.
  LinkTree(repo / "data", work / "data");
  LinkTree(build / "generated/data", work / "data");
  fs::current_path(work);
  fs::path largest;
  for (const auto& entry : fs::recursive_directory_iterator("data/models")) {
    const auto ext = entry.path().extension();
    if (ext != ".glb" && ext != ".gltf") continue;
    // ModelBytes is recomputed for both sides on each comparison; on equal sizes the model found
    // first is kept.
    if (largest.empty() || ModelBytes(entry.path()) > ModelBytes(largest)) largest = entry.path();
  }
  if (largest.empty()) {
    std::fprintf(stderr, "no models in %s\n", (build / "generated/data/models").c_str());
    return 1;
  }
  const std::string model = largest.string();
  std::printf("largest model: %s (%ju bytes)\n", model.c_str(), ModelBytes(largest));

  // A pack holding what loading it reads, written by the engine's write mode.
  SetDataFileMode(DataFileModeWrite);
  { Objects3D recorder(model); }
  WriteDataFile("bench.zdr");
  // The service is reset and switched to read mode so every timed load below reads from the pack
  // alone.
  ResetDataFileService();
  SetDataFileMode(DataFileModeRead);
  ReadDataFile("bench.zdr");
  std::printf("pack: %ju bytes\n", fs::file_size("bench.zdr"));

  Objects3D holder;  // keeps the shared resources alive between the loads
  glFinish();
  std::vector<double> runs;
  long rss_growth = 0;
  size_t vertex_bytes = 0, texture_bytes = 0, vertices = 0;
  // Each run's object is freed at the end of its iteration, so every load starts with only the
  // holder's resources alive; memory and sizes are taken from the first run alone.
  for (int run = 0; run < 5; ++run) {
    const long before = ResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    auto object = std::make_unique<Objects3D>(model);
    // glFinish makes the timing include the GL uploads the load queued, not just the CPU work.
    glFinish();
    runs.push_back(Seconds(start));
    if (run == 0) {
      rss_growth = ResidentKiB() - before;
      std::vector<const Texture*> seen;
      for (const auto& p : object->scene.primitives) {
        vertices += p->VertexCount();
        // Counts 4 bytes per element of each array.
        vertex_bytes += 4 * (p->positions.size() + p->normals.size() + p->tangents.size() +
                             p->texCoords.size() + p->colors.size() + p->indices.size());
        for (const auto& t : p->morphTargets)
          vertex_bytes += 4 * (t.positions.size() + t.normals.size() + t.tangents.size());
      }
      for (const auto& m : object->scene.materials) {
        for (const auto* t : {&m->base_color_texture, &m->normal_texture, &m->emissive_texture,
                              &m->occlusion_texture, &m->metallic_roughness_texture}) {
          // Textures are compared by pointer, so one texture used by several materials or slots is
          // counted once.
          if (*t && std::find(seen.begin(), seen.end(), t->get()) == seen.end()) {
            seen.push_back(t->get());
            // Only level 0 is counted: e.g. 1024 x 1024 at 32 bpp gives 1024 * 1024 * 4 = 4 MiB.
            texture_bytes += size_t((*t)->width) * (*t)->height * ((*t)->bpp / 8);
          }
        }
      }
    }
  }
  std::sort(runs.begin(), runs.end());
  // Of five sorted runs, runs[2] is the median and runs[0] the best.
  std::printf("load from pack: median %.1f ms, best %.1f ms over 5 runs\n", runs[2] * 1000, runs[0] * 1000);
  std::printf("memory: resident set grew %ld KiB on the first load; %zu vertices, vertex data %zu KiB, "
              "texture pixels %zu KiB (level 0)\n",
              rss_growth, vertices, vertex_bytes / 1024, texture_bytes / 1024);

  // The working directory leaves the scratch folder before it is deleted.
  ReleaseSharedGLResources();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
