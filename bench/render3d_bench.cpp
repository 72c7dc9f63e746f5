// Frame times of the 3D renderer on this machine: a PBR scene of the stock models with
// image-based light and one lamp, then with point-light shadows, glow and depth of field;
// a 20,000-particle emitter; and a 64-row x 16-band spectrum train. Each at 1280 x 548
// and 1920 x 822, with glFinish per frame. Run from the build folder (it reads
// generated/data) under xvfb-run.
#include <GL/glew.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <stb/stb_image_write.h>

#include "effects/fftrain/fftrain.h"
#include "objects3d/node_effects/particle_emitter/particle_emitter.h"
#include "objects3d/objects3d.h"
#include "support/link_tree.h"
#include "system/system_config.h"
#include "util/camera/camera.h"
#include "util/data/datafile.h"
#include "util/gl_resources.h"
#include "util/gl_window.h"
#include "util/light/light.h"
#include "util/music/music.h"

namespace fs = std::filesystem;

namespace {

// OXTRELLE_BENCH_SHOTS=<folder> writes the last frame of each figure there as a PNG.
void Shot(const std::string& label, int w, int h) {
  const char* folder = std::getenv("OXTRELLE_BENCH_SHOTS");
  if (!folder) return;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  std::string name;
  for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  stbi_flip_vertically_on_write(1);
  stbi_write_png((fs::path(folder) / (name + ".png")).c_str(), w, h, 3, pixels.data(), w * 3);
}

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

double Measure(const std::string& label, int frames, const std::function<void()>& body) {
  // OXTRELLE_BENCH_ONLY=<text> runs only the figures whose label holds the text.
  const char* only = std::getenv("OXTRELLE_BENCH_ONLY");
  if (only && label.find(only) == std::string::npos) return 0.0;
  body();  // warm-up: variants compiled, buffers uploaded
  body();
  std::vector<double> ms;
  double cpu_total = 0.0;
  for (int i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ProcessCpuMs();
    body();
    glFinish();
    cpu_total += ProcessCpuMs() - cpu_start;
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) std::printf("  GL error 0x%x in %s\n", e, label.c_str());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  // The CPU time of all threads (ours and the rasteriser's) per frame: on a machine shared
  // with other work the wall time overstates what the frame costs; CPU / cores is what
  // an idle machine with perfect scaling would show.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  Shot(label, viewport[2], viewport[3]);
  std::printf("%-52s median %7.2f ms, best %7.2f ms, CPU %7.2f ms/frame\n", label.c_str(),
              ms[ms.size() / 2], ms.front(), cpu_total / frames);
  std::fflush(stdout);
  return ms[ms.size() / 2];
}

std::unique_ptr<Objects3D> StockScene(int w, int h) {
  auto o = std::make_unique<Objects3D>();
  const char* models[] = {"data/models/zendrift/cube_flat/cube_flat.glb",
                          "data/models/zendrift/beveled_cube/beveled_cube.glb",
                          "data/models/zendrift/sphere/sphere.glb"};
  for (int k = 0; k < 3; ++k) {
    o->Load(models[k], true);
    auto& group = o->scene.nodes[o->scene.nodes[0]->children.back()];
    // Three of each, in a row: nine objects.
    group->matrices.clear();
    for (int j = 0; j < 3; ++j) {
      group->matrices.push_back(glm::translate(glm::mat4(1), glm::vec3((j - 1) * 3.0f, 1.0f, (k - 1) * 3.0f)));
    }
  }
  auto floor_material = std::make_shared<Material>();
  floor_material->name = "floor";
  floor_material->base_color_factor = glm::vec4(0.6f, 0.6f, 0.65f, 1.0f);
  floor_material->roughness_factor = 0.7f;
  auto plane = CreatePlane(30, 30, 1);
  o->SetMaterial(plane, floor_material);
  o->AddMeshNode(o->AddMesh(plane));
  auto& cam = o->AddCamera();
  cam->LookAt({9, 7, 11}, {0, 0.5f, 0}, {0, 1, 0});
  cam->SetNearFar(0.1f, 200.0f);
  auto& light = o->AddLight();
  light->SetNearFar(0.05f, 40.0f);
  light->SetPosition(3, 8, 4);
  light->intensity = 80.0f;
  o->SetSkyBox(glm::vec3(0), 100.0f);
  o->Reshape(w, h, float(w) / float(h));
  o->settings.look.exposure = 1.6f;
  o->settings.look.ambient = glm::vec3(1.0f);
  o->settings.glow_samples = 35;
  o->settings.glow_scale = 3.0f;
  return o;
}

void Frame(Objects3D& o) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  o.DrawSceneGraph();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path generated = fs::absolute(argc > 1 ? argv[1] : "generated/data");
  if (!fs::is_directory(generated)) {
    std::fprintf(stderr, "no generated data at %s (build oxtrelle-images and oxtrelle-models)\n",
                 generated.c_str());
    return 1;
  }
  std::string error;
  if (!OpenGLWindow("render3d bench", 1920, 822, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  // generated/data lies in the build folder, which lies in the repository.
  const fs::path repo = fs::canonical(generated).parent_path().parent_path().parent_path();
  const fs::path work = fs::temp_directory_path() / ("oxtrelle_render3d_bench_" + std::to_string(getpid()));
  testsupport::LinkTree(repo / "data", work / "data");
  testsupport::LinkTree(generated, work / "data");
  fs::current_path(work);
  SetDataFileMode(DataFileModeLoose);
  CreateSystemConfig(8, DataFileModeLoose);
  Config().musicFile.clear();

  {
    auto music = std::make_unique<Music>();
    for (auto [w, h] : {std::pair{1280, 548}, std::pair{1920, 822}}) {
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      auto o = StockScene(w, h);
      Measure(size + " stock PBR scene, IBL + 1 light, skybox", 15, [&] { Frame(*o); });
      o->settings.shadows = true;
      o->scene.lights[0]->castShadows = true;
      for (int edge : {512, 1024, 2048}) {
        Light::ReleaseShadowTextures();
        o->scene.lights[0]->shadowSize = edge;
        Measure(size + " + point shadows (cube " + std::to_string(edge) + ")", 15, [&] { Frame(*o); });
      }
      // The rest with the smallest map: the figures above give what a larger one adds.
      Light::ReleaseShadowTextures();
      o->scene.lights[0]->shadowSize = 512;
      // Glow: the spheres' material glows.
      for (auto& m : o->scene.materials) {
        if (m->name.find("phere") != std::string::npos || m->name.find("Sphere") != std::string::npos) {
          m->emissive_factor = glm::vec3(2.0f, 0.8f, 0.2f);
        }
      }
      o->settings.glow = true;
      Measure(size + " + shadows + glow (35 taps)", 15, [&] { Frame(*o); });
      o->scene.cameras[0]->focusEnable = true;
      o->scene.cameras[0]->focusPoint = 0.07f;
      o->scene.cameras[0]->focusRange = 0.02f;
      o->scene.cameras[0]->focusFalloff = 0.1f;
      Measure(size + " + shadows + glow + depth of field", 15, [&] { Frame(*o); });
      o->settings.shadows = false;
      o->settings.glow = false;
      o->scene.cameras[0]->focusEnable = false;

      // Emitter: 20,000 particles on a node of an otherwise empty object.
      auto e = std::make_unique<Objects3D>();
      auto& ecam = e->AddCamera();
      ecam->LookAt({0, 4, 22}, {-7, 0, 0}, {0, 1, 0});
      e->Reshape(w, h, float(w) / float(h));
      auto emitter = std::make_shared<NodeEffects::ParticleEmitter>(music.get());
      ParticleEmitterSettings s = emitter->settings;
      s.numParticles = 20000;
      emitter->ApplySettings(s);
      e->AddNode()->node_effects.push_back(emitter);
      music->set_seconds(60.0);
      Measure(size + " emitter, 20,000 particles", 15, [&] { Frame(*e); });

      // Spectrum train: 64 history rows of 16 bands on a cube from the stock model.
      Effects::ResetFFTrainSharedState();
      auto t = std::make_unique<Objects3D>();
      t->Load("data/models/zendrift/cube_flat/cube_flat.glb", false);
      auto& tcam = t->AddCamera();
      tcam->LookAt({0, 4, 14}, {0, 0, 4}, {0, 1, 0});
      auto& tl = t->AddLight();
      tl->SetPosition(0, 10, 10);
      t->Reshape(w, h, float(w) / float(h));
      Effects::FFTrain train;
      auto tmusic = std::make_unique<Music>();
      tmusic->open_sync_track("fftrSensitivity", 600.0f, false);  // columns of 7 boxes
      tmusic->open_sync_track("fftrZoffset", 0.0f, false);
      const char* names[] = {"fftrEnable", "fftrSnapsPerBeat", "fftrMultiplier", "fftrCeiling", "fftrScale",
                             "fftrBands", "fftrRows", "fftrSpacing", "fftrFallOff", "fftrBoxScale",
                             "fftrBoxEmission", "fftrXoffset", "fftrMoving", "fftrFloor", "fftrAngle",
                             "fftrBaseLight", "fftrLowHue", "fftrLowSat", "fftrLowLight", "fftrHighHue",
                             "fftrHighSat", "fftrHighLight", "fftrColorRange", "fftrMetallic",
                             "fftrRoughness", "fftrYOffsetPerRow"};
      const float values[] = {1, 8, 2, 99, 0.01f, 16, 64, 2.05f, 2, 0.1f, 0.4f, 0, 0, 1, 0,
                              0, 225, 100, 16, 180, 36, 100, 12, 0.1f, 0.5f, 0.01f};
      for (size_t i = 0; i < std::size(names); ++i) tmusic->open_sync_track(names[i], values[i], false);
      auto& box_node = t->GetNode("cube_flat-Cube");
      auto& box_material = t->GetMaterial("Material");
      train.init(tmusic.get(), box_node.get(), box_material.get(), {});
      double beat = 20.0;
      Measure(size + " spectrum train 64 rows x 16 bands", 15, [&] {
        train.render(beat);
        beat += 0.13;
        Frame(*t);
      });
      std::printf("  (train boxes per frame: %zu)\n", box_node->matrices.size());
    }
  }

  ReleaseSharedGLResources();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
