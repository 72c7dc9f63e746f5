// The 3D renderer drawing real scenes, read back as pixels: lighting, image-based light,
// shadows, glow, depth of field, the skybox, morph targets, instances and particles. Each
// picture is also written to build/render3d_shots/ to be looked at.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "gl/render3d_gl_fixture.h"
#include "objects3d/node_effects/particle_emitter/particle_emitter.h"
#include "objects3d/objects3d.h"
#include "support/test_images.h"
#include "system/system_config.h"
#include "util/camera/camera.h"
#include "util/fbo/fbo.h"
#include "util/light/light.h"
#include "util/music/music.h"
#include "util/texture/texture.h"
#include "util/texture/texturecube.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FatalMessage;
constexpr int W = 640, H = 480;

struct Rgb {
  int r, g, b;
  int sum() const { return r + g + b; }
};

class Picture {
 public:
  Picture() : _p(testsupport::ReadPixels(0, 0, W, H)) {}
  Rgb at(int x, int y) const {
    x = std::clamp(x, 0, W - 1);
    y = std::clamp(y, 0, H - 1);
    const size_t i = (static_cast<size_t>(y) * W + x) * 4;
    return {_p[i], _p[i + 1], _p[i + 2]};
  }
  Rgb at(glm::ivec2 p) const { return at(p.x, p.y); }
  // Mean brightness (r + g + b) of a square of side 2r + 1.
  double mean(glm::ivec2 c, int r) const {
    double s = 0;
    int n = 0;
    for (int y = c.y - r; y <= c.y + r; ++y)
      for (int x = c.x - r; x <= c.x + r; ++x, ++n) s += at(x, y).sum();
    return s / n;
  }
  int lit_count(int threshold = 30) const {
    int n = 0;
    for (size_t i = 0; i < _p.size(); i += 4) n += (_p[i] + _p[i + 1] + _p[i + 2]) > threshold;
    return n;
  }
  void save(const std::string& name) const {
    const fs::path dir = fs::path(OXTRELLE_BINARY_DIR) / "render3d_shots";
    fs::create_directories(dir);
    testimages::Pixels rgb;
    for (int y = H - 1; y >= 0; --y)
      for (int x = 0; x < W; ++x) {
        const Rgb c = at(x, y);
        rgb.insert(rgb.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
      }
    testimages::WritePng(dir / (name + ".png"), W, H, 3, 8, rgb);
  }

 private:
  std::vector<uint8_t> _p;
};

class DrawGL : public render3d::GLFixture {
 protected:
  std::unique_ptr<Objects3D> Scene(glm::vec3 eye, glm::vec3 target = glm::vec3(0.0f)) {
    auto o = std::make_unique<Objects3D>();
    auto& cam = o->AddCamera();
    cam->LookAt(eye, target, glm::vec3(0, 1, 0));
    cam->SetNearFar(0.1f, 100.0f);
    o->Reshape(W, H, float(W) / H);
    o->settings.look.exposure = 1.0f;
    o->settings.look.ambient = glm::vec3(1.0f);
    return o;
  }
  static std::shared_ptr<SceneNode> Add(Objects3D& o, const std::shared_ptr<Primitive>& prim,
                                        const std::shared_ptr<Material>& m, const glm::mat4& matrix) {
    o.SetMaterial(prim, m);
    auto& mesh = o.AddMesh(prim);
    auto node = o.AddMeshNode(mesh);
    node->SetMatrix(matrix);
    return node;
  }
  static std::shared_ptr<Material> Colour(glm::vec4 c, bool unlit = false) {
    auto m = std::make_shared<Material>();
    m->base_color_factor = c;
    m->unlit = unlit;
    return m;
  }
  static glm::ivec2 ToPixel(const Camera& cam, glm::vec3 p) {
    const glm::vec4 c = cam.projection * cam.view * glm::vec4(p, 1.0f);
    return {int((c.x / c.w * 0.5f + 0.5f) * W), int((c.y / c.w * 0.5f + 0.5f) * H)};
  }
  static Picture Draw(Objects3D& o) {
    testsupport::GLTestContext::Get().Reset(0, 0, 0, 1);
    o.DrawSceneGraph();
    glFinish();
    return Picture();
  }
};

TEST_F(DrawGL, RedCubeIsRedAndBrighterOnTheLitSide) {
  auto o = Scene({0, 1.5f, 4});
  o->settings.look.ibl_color = glm::vec4(0.05f, 0.05f, 0.05f, 1);
  auto m = Colour({0.8f, 0.05f, 0.05f, 1});
  m->roughness_factor = 0.6f;
  m->metallic_factor = 0.0f;
  Add(*o, CreateCube({0, 0}, {1, 1}), m, glm::rotate(glm::mat4(1), glm::radians(45.0f), glm::vec3(0, 1, 0)));
  auto& light = o->AddLight();
  light->SetPosition(6, 2, 3);
  light->intensity = 40.0f;
  const Picture pic = Draw(*o);
  pic.save("lit_red_cube");
  const Camera& cam = *o->scene.cameras[0];
  const glm::ivec2 right = ToPixel(cam, {0.35f, 0, 0.35f}), left = ToPixel(cam, {-0.35f, 0, 0.35f});
  const Rgb r = pic.at(right), l = pic.at(left);
  EXPECT_GT(r.r, 2 * std::max(r.g, r.b)) << r.r << " " << r.g << " " << r.b;
  EXPECT_GT(r.r, l.r + 40) << "lit side " << r.r << ", far side " << l.r;
  EXPECT_LT(pic.at(10, 10).sum(), 10);  // background untouched
}

// The occlusion debug view shows the occlusion map's value, and full light (white) where
// a material has no map.
TEST_F(DrawGL, OcclusionDebugViewShowsTheMap) {
  auto o = Scene({0, 0, 6});
  o->settings.look.debug_view = 5;
  std::vector<unsigned char> quarter(4 * 4 * 4, 255);
  for (size_t i = 0; i < quarter.size(); i += 4) quarter[i] = 64;  // red holds the occlusion
  auto mapped = Colour({0.5f, 0.5f, 0.5f, 1});
  mapped->occlusion_texture =
      std::make_shared<Texture>("occlusion", quarter, 4, 4, 4, false, false, GL_NEAREST, GL_NEAREST);
  Add(*o, CreateCube({0, 0}, {1, 1}), mapped, glm::translate(glm::mat4(1), glm::vec3(-1, 0, 0)));
  Add(*o, CreateCube({0, 0}, {1, 1}), Colour({0.5f, 0.5f, 0.5f, 1}),
      glm::translate(glm::mat4(1), glm::vec3(1, 0, 0)));
  const Picture pic = Draw(*o);
  const Camera& cam = *o->scene.cameras[0];
  const Rgb with_map = pic.at(ToPixel(cam, {-1, 0, 0.5f})), without = pic.at(ToPixel(cam, {1, 0, 0.5f}));
  for (int c : {with_map.r, with_map.g, with_map.b}) EXPECT_NEAR(c, 64, 2);
  for (int c : {without.r, without.g, without.b}) EXPECT_GE(c, 253);
}

TEST_F(DrawGL, ImageBasedLightAloneLightsASphere) {
  auto o = Scene({0, 0, 4});
  auto m = Colour({0.9f, 0.9f, 0.9f, 1});
  m->roughness_factor = 0.5f;
  Add(*o, CreateIcosahedron(1.0f, 3), m, glm::mat4(1));
  const Picture lit = Draw(*o);
  lit.save("ibl_sphere");
  o->settings.look.ibl_color = glm::vec4(0, 0, 0, 1);
  const Picture dark = Draw(*o);
  const glm::ivec2 centre(W / 2, H / 2);
  EXPECT_GT(lit.mean(centre, 3), 60.0);
  EXPECT_LT(dark.mean(centre, 3), 5.0);
  // Lit from all round: the rim shows the environment too, not only the centre.
  EXPECT_GT(lit.mean(ToPixel(*o->scene.cameras[0], {0.8f, 0.4f, 0.3f}), 1), 20.0);
}

TEST_F(DrawGL, OccluderCastsAShadow) {
  auto o = Scene({0, 7, 7});
  o->settings.look.ibl_color = glm::vec4(0.02f, 0.02f, 0.02f, 1);
  Add(*o, CreatePlane(12, 12, 1), Colour({0.8f, 0.8f, 0.8f, 1}), glm::mat4(1));
  Add(*o, CreateCube({0, 0}, {1, 1}), Colour({0.2f, 0.6f, 0.9f, 1}),
      glm::translate(glm::mat4(1), glm::vec3(0, 1.5f, 0)));
  auto& light = o->AddLight();
  light->SetNearFar(0.05f, 30.0f);
  light->SetPosition(0, 5, 0);
  light->intensity = 60.0f;
  light->shadowSize = 512;
  o->settings.shadows = true;
  light->castShadows = true;
  const Picture pic = Draw(*o);
  pic.save("shadow");
  const Camera& cam = *o->scene.cameras[0];
  // Straight below the cube (but not hidden by it from the camera: its far side) versus
  // the same distance from the light off to the side.
  const double shaded = pic.mean(ToPixel(cam, {0.0f, 0, -0.35f}), 2);
  const double open = pic.mean(ToPixel(cam, {1.8f, 0, -0.35f}), 2);
  EXPECT_LT(shaded * 2.0, open) << "shadow " << shaded << ", open floor " << open;
  // Without shadows the same spot is lit.
  o->settings.shadows = false;
  const Picture plain = Draw(*o);
  plain.save("shadow_off");
  EXPECT_GT(plain.mean(ToPixel(cam, {0.0f, 0, -0.35f}), 2), open * 0.6);
}

TEST_F(DrawGL, ShadowMapIsClearedWhereverTheLastPassesDrew) {
  // A shadow pass clears only what the passes since its last clear can have written.
  // After casters and the light move (to other faces, off the map, instanced, sheared),
  // every frame must look as it does drawn on a freshly made map, cleared whole.
  auto o = Scene({0, 7, 7});
  o->settings.look.ibl_color = glm::vec4(0.02f, 0.02f, 0.02f, 1);
  // The floor is blended (opaque all the same): it takes shadows but casts none, so the
  // cleared parts are the casters' alone.
  auto floor = Colour({0.8f, 0.8f, 0.8f, 1});
  floor->alpha_mode = AlphaModeBlend;
  Add(*o, CreatePlane(12, 12, 1), floor, glm::mat4(1));
  auto cube = Add(*o, CreateCube({0, 0}, {1, 1}), Colour({0.2f, 0.6f, 0.9f, 1}), glm::mat4(1));
  // A ball fills its bounding sphere, so whatever the sphere's bound misses it draws.
  auto ball = Add(*o, CreateIcosahedron(1.0f, 3), Colour({0.9f, 0.6f, 0.2f, 1}), glm::mat4(1));
  auto& light = o->AddLight();
  light->SetNearFar(0.05f, 30.0f);
  light->shadowSize = 256;
  o->settings.shadows = true;
  light->castShadows = true;
  const auto at = [](glm::vec3 p) { return glm::translate(glm::mat4(1), p); };
  // A non-uniform scale above a turned child shears the ball into an ellipsoid 2 long
  // along z: the sphere's radius scaled by the placement's longest column (1.43) falls
  // short of it.
  const glm::mat4 sheared = glm::scale(glm::mat4(1), glm::vec3(0.25f, 0.25f, 2.0f)) *
                            glm::rotate(glm::mat4(1), glm::radians(45.0f), glm::vec3(0, 1, 0));
  struct Step {
    const char* name;
    glm::vec3 light;
    float intensity;
    std::vector<glm::mat4> cubes, balls;
  };
  const Step steps[] = {
      {"under the light", {0, 5, 0}, 60, {at({0, 1.5f, 0})}, {}},
      {"to the side", {0, 5, 0}, 60, {at({2.5f, 1.0f, 0.5f})}, {}},
      {"two, one behind", {0, 5, 0}, 60, {at({-2.0f, 1.0f, 0}), at({0, 1.0f, -3.0f})}, {}},
      {"light moved", {1.5f, 4, 1}, 60, {at({-2.0f, 1.0f, 0}), at({0, 1.0f, -3.0f})}, {}},
      {"big and close", {1.5f, 4, 1}, 60, {glm::scale(at({1.5f, 2.5f, 1}), glm::vec3(2.0f))}, {}},
      {"back under the light", {0, 5, 0}, 60, {at({0, 1.5f, 0})}, {}},
      {"sheared", {0, 9, 0}, 200, {}, {at({0, 1.0f, 0}) * sheared}},
      {"sheared, moved", {0, 9, 0}, 200, {}, {at({-2.5f, 1.0f, 1.5f}) * sheared}},
      {"sheared one gone", {0, 9, 0}, 200, {at({3.0f, 1.0f, -3.0f})}, {}},
  };
  Light::ReleaseShadowTextures();
  int shaded_frames = 0;
  for (const Step& step : steps) {
    light->SetPosition(step.light);
    light->intensity = step.intensity;
    cube->matrices = step.cubes;
    ball->matrices = step.balls;
    light->CreateShadowTextures();
    const Picture kept = Draw(*o);
    Light::ReleaseShadowTextures();
    light->CreateShadowTextures();
    const Picture fresh = Draw(*o);
    int differing = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const Rgb a = kept.at(x, y), b = fresh.at(x, y);
        differing += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    EXPECT_EQ(differing, 0) << step.name;
    if (differing != 0) kept.save(std::string("shadow_kept_") + step.name);
    const glm::mat4& caster = step.cubes.empty() ? step.balls[0] : step.cubes[0];
    const glm::ivec2 below = ToPixel(*o->scene.cameras[0], glm::vec3(caster[3]) * glm::vec3(1, 0, 1));
    shaded_frames += fresh.mean(below, 1) < fresh.mean(ToPixel(*o->scene.cameras[0], {5.0f, 0, 5.0f}), 1);
  }
  EXPECT_GE(shaded_frames, 5);  // the casters do cast shadows
}

TEST_F(DrawGL, GlowBrightensAroundAnEmitter) {
  auto o = Scene({0, 0, 6});
  auto m = Colour({0.1f, 0.1f, 0.1f, 1});
  m->emissive_factor = glm::vec3(1.0f, 0.6f, 0.2f);
  Add(*o, CreateCube({0, 0}, {1, 1}), m, glm::mat4(1));
  o->settings.look.ibl_color = glm::vec4(0, 0, 0, 1);
  o->settings.glow_samples = 35;
  o->settings.glow_scale = 3.0f;
  o->settings.glow_intensity = 1.0f;
  const Picture plain = Draw(*o);
  o->settings.glow = true;
  const Picture glowing = Draw(*o);
  glowing.save("glow");
  const Camera& cam = *o->scene.cameras[0];
  const glm::ivec2 beside = ToPixel(cam, {0.6f, 0, 0.5f});  // just outside the right face
  EXPECT_LT(plain.at(beside).sum(), 5);
  EXPECT_GT(glowing.at(beside).sum(), 40);
  EXPECT_GT(glowing.at(beside).r, glowing.at(beside).b);  // the glow has the emitter's hue
  EXPECT_LT(glowing.at(10, 10).sum(), 5);                 // far away nothing

  // The pre-pass is drawn at the picture's size, and the composite only adds: away from
  // the glow every pixel is the plain picture's.
  ASSERT_TRUE(o->GlowPicture());
  EXPECT_EQ(o->GlowPicture()->width, W);
  EXPECT_EQ(o->GlowPicture()->height, H);
  int darker = 0;
  for (int y = 0; y < H; y += 3)
    for (int x = 0; x < W; x += 3) {
      const Rgb a = plain.at(x, y), b = glowing.at(x, y);
      darker += b.r < a.r || b.g < a.g || b.b < a.b;
    }
  EXPECT_EQ(darker, 0);

  // Frames in a steady window, each reshaped first as the scene manager does: the glow
  // buffer keeps its attachments and the picture stays the same.
  const auto names = [&] {
    return std::vector<GLuint>{o->GlowPicture()->textures.at(0)->id, o->GlowPicture()->depthBuffer};
  };
  const std::vector<GLuint> first = names();
  for (int frame = 0; frame < 2; ++frame) {
    o->Reshape(W, H, float(W) / H);
    const Picture again = Draw(*o);
    EXPECT_EQ(names(), first) << "frame " << frame;
    EXPECT_EQ(again.at(beside).sum(), glowing.at(beside).sum()) << "frame " << frame;
  }
  // A new window size gives the buffer the size of the new picture.
  o->Reshape(W / 2, H / 2, float(W) / H);
  EXPECT_EQ(o->GlowPicture()->width, W / 2);
  EXPECT_EQ(o->GlowPicture()->height, H / 2);
  o->Reshape(W, H, float(W) / H);

  // With the emitter out of sight the composite adds nothing (and is left out); the
  // look at the glow buffer that tells so leaves the pixel-store state as it was.
  o->scene.nodes.back()->SetMatrix(glm::translate(glm::mat4(1), glm::vec3(0, 0, 20)));
  o->settings.glow = false;
  const Picture unseen_plain = Draw(*o);
  o->settings.glow = true;
  testsupport::GLTestContext::Get().Reset(0, 0, 0, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  o->DrawSceneGraph();
  GLint alignment = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 2);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glFinish();
  const Picture unseen;
  int differing = 0;
  for (int y = 0; y < H; y += 2)
    for (int x = 0; x < W; x += 2) differing += unseen.at(x, y).sum() != unseen_plain.at(x, y).sum();
  EXPECT_EQ(differing, 0);
}

TEST_F(DrawGL, GlowWithoutEmittersCostsNothingAndAChildEmitterGlows) {
  auto o = Scene({0, 0, 6});
  o->settings.look.ibl_color = glm::vec4(0, 0, 0, 1);
  Add(*o, CreateCube({0, 0}, {1, 1}), Colour({0.8f, 0.8f, 0.8f, 1}), glm::mat4(1));
  o->AddLight()->SetPosition(3, 2, 4);
  o->settings.glow_scale = 3.0f;
  const Picture plain = Draw(*o);
  EXPECT_GT(plain.lit_count(), 1000);
  o->settings.glow = true;
  const Picture dark_glow = Draw(*o);
  EXPECT_FALSE(o->GlowPicture()) << "a glow buffer for a scene that cannot glow";
  int differing = 0;
  for (int y = 0; y < H; y += 4)
    for (int x = 0; x < W; x += 4) differing += plain.at(x, y).sum() != dark_glow.at(x, y).sum();
  EXPECT_EQ(differing, 0);

  // An emitter in a child object is a glow source of the parent.
  auto child = std::make_shared<Objects3D>();
  auto hot = Colour({0.1f, 0.1f, 0.1f, 1});
  hot->emissive_factor = glm::vec3(1.0f, 0.6f, 0.2f);
  Add(*child, CreateCube({0, 0}, {1, 1}), hot, glm::mat4(1));
  o->AddChild(child)->SetMatrix(glm::translate(glm::mat4(1), glm::vec3(-1.5f, 0, 0)));
  const Picture glowing = Draw(*o);
  glowing.save("glow_child");
  EXPECT_TRUE(o->GlowPicture());
  const glm::ivec2 beside = ToPixel(*o->scene.cameras[0], {-2.1f, 0, 0.5f});
  EXPECT_LT(plain.at(beside).sum(), 5);
  EXPECT_GT(glowing.at(beside).sum(), 40);
}

TEST_F(DrawGL, DepthOfFieldBlursOutsideTheFocus) {
  auto o = Scene({0, 0, 2});
  auto white = Colour({1, 1, 1, 1}, true);
  // Far: thin bars 20 units away; near: one bar 1.5 units away, in focus.
  for (int i = -6; i <= 6; ++i) {
    Add(*o, CreateBox({0, 0, 0}, {0.25f, 6, 0.1f}, {1, 1, 1}), white,
        glm::translate(glm::mat4(1), glm::vec3(i * 0.5f, 0, -18)));
  }
  Add(*o, CreateBox({0, 0, 0}, {0.1f, 0.4f, 0.05f}, {1, 1, 1}), white,
      glm::translate(glm::mat4(1), glm::vec3(0.3f, -0.3f, 0.5f)));
  const Camera& cam = *o->scene.cameras[0];
  auto contrast = [](const Picture& p, glm::ivec2 from, int n) {
    int lo = 999, hi = 0;
    for (int x = from.x; x < from.x + n; ++x) {
      lo = std::min(lo, p.at(x, from.y).sum());
      hi = std::max(hi, p.at(x, from.y).sum());
    }
    return hi - lo;
  };
  const Picture sharp = Draw(*o);
  const glm::ivec2 far_row = ToPixel(cam, {-1.5f, 1.5f, -18});
  const glm::ivec2 near_bar = ToPixel(cam, {0.3f, -0.3f, 0.5f});
  o->scene.cameras[0]->focusEnable = true;
  o->scene.cameras[0]->focusPoint = 0.014f;  // 1.5 units of 0.1..100
  o->scene.cameras[0]->focusRange = 0.01f;
  o->scene.cameras[0]->focusFalloff = 0.05f;
  o->scene.cameras[0]->focusScale = 2.0f;
  const Picture blurred = Draw(*o);
  blurred.save("dof");
  sharp.save("dof_off");
  EXPECT_GT(contrast(sharp, far_row, 60), 600);
  EXPECT_LT(contrast(blurred, far_row, 60), contrast(sharp, far_row, 60) / 2);
  EXPECT_GT(blurred.at(near_bar).sum(), 700);  // the near bar stays crisp
}

TEST_F(DrawGL, SkyBoxShowsTheFaceInTheViewDirection) {
  // Six solid faces of distinct colours.
  const std::map<std::string, std::vector<uint8_t>> faces = {
      {"posx", {255, 0, 0}}, {"negx", {0, 255, 255}}, {"posy", {0, 255, 0}},
      {"negy", {255, 0, 255}}, {"posz", {0, 0, 255}}, {"negz", {255, 255, 0}}};
  fs::create_directories("sky");
  for (const auto& [name, c] : faces) {
    ASSERT_TRUE(testimages::WritePng(fs::path("sky") / ("cube_" + name + ".png"), 4, 4, 3, 8,
                                     testimages::Solid(4, 4, c)));
  }
  auto o = Scene({0, 0, 0}, {1, 0, 0});
  o->SetSkyBox(glm::vec3(0), 100.0f, std::make_shared<TextureCube>("sky/cube_", "png", true, false));
  o->settings.skybox_on = true;
  o->scene.EnsureMasterNode();
  auto& cam = *o->scene.cameras[0];
  const struct {
    glm::vec3 dir, up;
    float angle;
    Rgb expected;
  } views[] = {
      {{1, 0, 0}, {0, 1, 0}, 0, {255, 0, 0}},   {{-1, 0, 0}, {0, 1, 0}, 0, {0, 255, 255}},
      {{0, 0, 1}, {0, 1, 0}, 0, {0, 0, 255}},   {{0, 0, -1}, {0, 1, 0}, 0, {255, 255, 0}},
      {{0, 1, 0}, {0, 0, 1}, 0, {0, 255, 0}},   {{0, -1, 0}, {0, 0, 1}, 0, {255, 0, 255}},
      // The box turned a quarter about y: +z's face now lies towards +x.
      {{1, 0, 0}, {0, 1, 0}, 90, {0, 0, 255}},
  };
  int k = 0;
  for (const auto& v : views) {
    cam.LookAt(glm::vec3(0.0f), v.dir, v.up);
    o->settings.skybox_angle = v.angle;
    const Picture pic = Draw(*o);
    if (k++ == 0) pic.save("skybox_posx");
    const Rgb c = pic.at(W / 2, H / 2);
    EXPECT_NEAR(c.r, v.expected.r, 8) << v.dir.x << v.dir.y << v.dir.z << " angle " << v.angle;
    EXPECT_NEAR(c.g, v.expected.g, 8);
    EXPECT_NEAR(c.b, v.expected.b, 8);
  }
  EXPECT_GE(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);

  // Across the edge between +x (red) and +z (blue) the colours blend, as they do inside a
  // face, also when the caller left seamless cube filtering off: clamping each face to its
  // own border would cut there, which shows as a dotted seam where stars meet an edge.
  cam.LookAt(glm::vec3(0.0f), {1, 0, 1}, {0, 1, 0});
  o->settings.skybox_angle = 0;
  glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  const Picture edge = Draw(*o);
  edge.save("skybox_edge");
  int blended = 0;
  for (int x = 0; x < W; ++x) {
    const Rgb c = edge.at(x, H / 2);
    blended += c.r > 40 && c.b > 40;
  }
  EXPECT_GT(blended, 20);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
}

TEST_F(DrawGL, SkyBoxRefusesBadUse) {
  Effects::SkyBox sky;
  auto cam = std::make_shared<Camera>();
  EXPECT_THROW(
      {
        try {
          sky.render(0);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "SkyBox::render() called without initializing effect!");
          throw;
        }
      },
      std::runtime_error);
  auto cube = std::make_shared<TextureCube>(
      "data/effects/skybox/spacescape_desat_nebula_complex/desat_nebula_complex_", "png", true, false);
  for (float size : {0.0f, -5.0f}) {
    try {
      sky.init(glm::vec3(0), size, cube);
      ADD_FAILURE() << "size " << size << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("positive size"), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(sky.initialised);
  sky.init(glm::vec3(0), 100.0f, cube);
  EXPECT_FLOAT_EQ(sky.scale, 1000.0f);
  try {
    sky.render(0);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "SkyBox::render() called without setting camera first");
  }
  EXPECT_THROW(sky.init(glm::vec3(0), 100.0f, cube), std::runtime_error);
  cam->LookAt({10, 20, 30}, {0, 0, 0}, {0, 1, 0});
  sky.setCamera(cam, W, H, 1.0f);
  EXPECT_EQ(sky.camera.eye, glm::vec3(1, 2, 3));
  EXPECT_EQ(sky.camera.target, glm::vec3(-9, -18, -27));
  EXPECT_FLOAT_EQ(sky.camera.znear, 1.0f);
  EXPECT_FLOAT_EQ(sky.camera.zfar, 10000.0f);
}

TEST_F(DrawGL, MorphTargetMovesTheMeshByItsWeight) {
  auto o = Scene({0, 0, 5});
  auto prim = CreatePlane(1, 1, 1);
  prim->TransformVertices(glm::rotate(glm::mat4(1), glm::radians(90.0f), glm::vec3(1, 0, 0)));
  MorphTarget& t = prim->AddMorphTarget();
  for (size_t i = 0; i < prim->positions.size(); i += 3) t.positions.insert(t.positions.end(), {1.0f, 0, 0});
  auto node = Add(*o, prim, Colour({1, 1, 1, 1}, true), glm::mat4(1));
  auto centroid_x = [](const Picture& p) {
    double sx = 0;
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (p.at(x, y).sum() > 300) sx += x, ++n;
    return n ? sx / n : -1.0;
  };
  node->morph_weights = {0.0f};
  const double x0 = centroid_x(Draw(*o));
  node->morph_weights = {1.0f};
  const Picture moved = Draw(*o);
  moved.save("morph");
  const double x1 = centroid_x(moved);
  node->morph_weights = {0.5f};
  const double xh = centroid_x(Draw(*o));
  const Camera& cam = *o->scene.cameras[0];
  const double unit = ToPixel(cam, {1, 0, 0}).x - ToPixel(cam, {0, 0, 0}).x;
  ASSERT_GT(x0, 0);
  EXPECT_NEAR(x1 - x0, unit, 3.0);
  EXPECT_NEAR(xh - x0, unit / 2, 3.0);
  // No weights for a morphing mesh is refused before any variant is built.
  node->morph_weights.clear();
  const size_t programs = o->Context().ProgramCount();
  EXPECT_EQ(FatalMessage([&] { Draw(*o); }), "We have morph targets, but no morph weights!");
  EXPECT_EQ(o->Context().ProgramCount(), programs);
  glUseProgram(0);
}

TEST_F(DrawGL, InstancesDrawAtTheirMatricesWithTheirColours) {
  auto o = Scene({0, 0, 8});
  auto m = Colour({1, 1, 1, 1}, true);
  m->instance_base_colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  auto node = Add(*o, CreateCube({0, 0}, {1, 1}), m, glm::mat4(1));
  node->matrices = {glm::translate(glm::mat4(1), glm::vec3(-2, 0, 0)), glm::mat4(1),
                    glm::translate(glm::mat4(1), glm::vec3(2, 1, 0))};
  const Picture pic = Draw(*o);
  pic.save("instances");
  const Camera& cam = *o->scene.cameras[0];
  const Rgb a = pic.at(ToPixel(cam, {-2, 0, 0.5f})), b = pic.at(ToPixel(cam, {0, 0, 0.5f})),
            c = pic.at(ToPixel(cam, {2, 1, 0.5f}));
  EXPECT_GT(a.r, 200); EXPECT_LT(a.g + a.b, 20);
  EXPECT_GT(b.g, 200); EXPECT_LT(b.r + b.b, 20);
  EXPECT_GT(c.b, 200); EXPECT_LT(c.r + c.g, 20);
  EXPECT_LT(pic.at(ToPixel(cam, {2, 0, 0.5f})).sum(), 10);  // no instance there
}

// One model used by two nodes of one frame (here a child object under two nodes) is drawn
// at both places, its blended meshes too.
TEST_F(DrawGL, ASharedModelIsDrawnAtEveryPlacement) {
  auto o = Scene({0, 0, 8});
  auto child = std::make_shared<Objects3D>();
  auto opaque = Colour({1, 1, 1, 1}, true);
  auto glass = Colour({0, 1, 0, 0.8f}, true);
  glass->alpha_mode = AlphaModeBlend;
  Add(*child, CreateCube({0, 0}, {1, 1}), opaque, glm::mat4(1));
  Add(*child, CreateCube({0, 0}, {1, 1}), glass, glm::translate(glm::mat4(1), glm::vec3(0, 1.5f, 0)));
  auto n1 = o->AddChild(child);
  n1->SetMatrix(glm::translate(glm::mat4(1), glm::vec3(-2, -0.5f, 0)));
  auto n2 = o->AddNode();
  n2->SetMatrix(glm::translate(glm::mat4(1), glm::vec3(2, -0.5f, 0)));
  n2->child_objects.push_back(n1->child_objects.at(0));
  const Picture pic = Draw(*o);
  pic.save("shared_child");
  const Camera& cam = *o->scene.cameras[0];
  for (float x : {-2.0f, 2.0f}) {
    EXPECT_GT(pic.at(ToPixel(cam, {x, -0.5f, 0.5f})).sum(), 600) << x;
    const Rgb g = pic.at(ToPixel(cam, {x, 1.0f, 0.5f}));
    EXPECT_GT(g.g, 150) << x;
    EXPECT_LT(g.r, 30) << x;
  }
}

// A child object is placed with the drawing object's camera model matrix but projected
// by the camera its own cur_cam picks from the camera list the draw copies into it. A
// child object of a child object gets no such copy (its list may be empty): it keeps the
// camera of the child it is drawn in.
TEST_F(DrawGL, ChildObjectsPickTheirCameraByTheirOwnCurCamAtEveryDepth) {
  auto o = Scene({0, 0, 8});
  auto& wide = o->AddCamera();  // camera 1: same place, twice the field of view
  wide->LookAt({0, 0, 8}, {0, 0, 0}, {0, 1, 0});
  wide->SetNearFar(0.1f, 100.0f);
  wide->yfov = 90.0f;
  wide->Reshape(W, H, float(W) / H);
  auto child = std::make_shared<Objects3D>();
  auto grandchild = std::make_shared<Objects3D>();
  Add(*child, CreateCube({0, 0}, {1, 1}), Colour({0, 1, 0, 1}, true),
      glm::translate(glm::mat4(1), glm::vec3(0, 2, 0)));
  Add(*grandchild, CreateCube({0, 0}, {1, 1}), Colour({1, 0, 0, 1}, true), glm::mat4(1));
  child->AddChild(grandchild)->SetMatrix(glm::translate(glm::mat4(1), glm::vec3(1, 0, 0)));
  o->AddChild(child)->SetMatrix(glm::translate(glm::mat4(1), glm::vec3(1, 0, 0)));
  const Camera& narrow = *o->scene.cameras[0];
  // The draw fills only its own children's camera lists; the grandchild has its own.
  grandchild->scene.cameras = o->scene.cameras;
  // Where a point lands when projected by `camera` after the drawing camera's view.
  const auto seen = [&](const Camera& camera, glm::vec3 p) {
    const glm::vec4 c = camera.projection * narrow.view * glm::vec4(p, 1.0f);
    return glm::ivec2(int((c.x / c.w * 0.5f + 0.5f) * W), int((c.y / c.w * 0.5f + 0.5f) * H));
  };
  const Camera* cameras[] = {&narrow, wide.get()};
  struct Case {
    int32_t child, grandchild;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{1, 1}}) {
    child->cur_cam = c.child;
    grandchild->cur_cam = c.grandchild;
    const Picture pic = Draw(*o);
    const std::string label = "cameras " + std::to_string(c.child) + ", " + std::to_string(c.grandchild);
    EXPECT_GT(pic.at(seen(*cameras[c.child], {1, 2, 0.5f})).g, 200) << "child, " << label;
    EXPECT_LT(pic.at(seen(*cameras[1 - c.child], {1, 2, 0.5f})).g, 10) << "child, " << label;
    EXPECT_GT(pic.at(seen(*cameras[c.grandchild], {2, 0, 0.5f})).r, 200) << "grandchild, " << label;
    EXPECT_LT(pic.at(seen(*cameras[1 - c.grandchild], {2, 0, 0.5f})).sum(), 10) << "grandchild, " << label;
  }

  // A nested child without a camera at its cur_cam is refused as the drawn object is.
  grandchild->scene.cameras.clear();
  grandchild->cur_cam = 0;
  EXPECT_EQ(FatalMessage([&] { o->DrawSceneGraph(); }), "cur_cam 0 out of range for 0 cameras!");
}

// Scenes empty instance lists in normal play (no projectile in flight, no box in a
// train). Such a node, and everything below it, draws nothing in any pass, and its
// siblings are drawn as usual.
TEST_F(DrawGL, ANodeWithoutPlacementsDrawsNothingInEveryPass) {
  auto o = Scene({0, 7, 7});
  o->settings.look.ibl_color = glm::vec4(0.02f, 0.02f, 0.02f, 1);
  Add(*o, CreatePlane(12, 12, 1), Colour({0.8f, 0.8f, 0.8f, 1}), glm::mat4(1));
  auto bright = Colour({0.9f, 0.2f, 0.1f, 1});
  bright->emissive_factor = glm::vec3(0.5f, 0.05f, 0.0f);
  bright->instance_base_colors = {{0.9f, 0.2f, 0.1f, 1}, {0.9f, 0.2f, 0.1f, 1}};
  auto empty = Add(*o, CreateCube({0, 0}, {1, 1}), bright, glm::mat4(1));
  auto below = o->AddNode(empty);
  below->meshes = empty->meshes;
  below->SetMatrix(glm::translate(glm::mat4(1), glm::vec3(0, 1.5f, 0)));
  auto& light = o->AddLight();
  light->SetNearFar(0.05f, 30.0f);
  light->SetPosition(0, 5, 0);
  light->intensity = 60.0f;
  light->castShadows = true;
  o->settings.shadows = true;
  o->settings.glow = true;
  o->settings.glow_samples = 15;
  o->settings.glow_scale = 2.0f;
  o->settings.glow_intensity = 1.0f;
  const Camera& cam = *o->scene.cameras[0];
  const glm::ivec2 floor_below = ToPixel(cam, {0.0f, 0, -0.35f});

  empty->matrices.clear();
  const Picture cleared = Draw(*o);
  cleared.save("no_placements");
  // The floor under where the cubes would be is lit: nothing casts a shadow.
  EXPECT_GT(cleared.at(floor_below).sum(), cleared.at(ToPixel(cam, {4.0f, 0, -0.35f})).sum() / 2);
  for (float x : {-2.0f, 0.0f, 2.0f}) {
    const Rgb c = cleared.at(ToPixel(cam, {x, 1.5f, 0.5f}));
    EXPECT_LT(c.r, c.g + 30) << x;  // grey floor: no red cube, no red glow
  }
  EXPECT_TRUE(below->world_matrices.empty());
  std::vector<glm::mat4> world;
  o->GetWorldMatrices(below->index, world);
  EXPECT_TRUE(world.empty());

  // Placed again, the node and its child are drawn with their instance colours.
  empty->matrices = {glm::translate(glm::mat4(1), glm::vec3(-2, 0.5f, 0)),
                     glm::translate(glm::mat4(1), glm::vec3(2, 0.5f, 0))};
  const Picture placed = Draw(*o);
  placed.save("placements_again");
  const Rgb red = placed.at(ToPixel(cam, {-2, 0.5f, 0.5f}));
  EXPECT_GT(red.r, red.g + 60);
  EXPECT_EQ(below->world_matrices.size(), 2u);
}

TEST_F(DrawGL, RefusalsAndAnEmptyObject) {
  Objects3D unshaped;
  unshaped.AddCamera();
  EXPECT_NE(FatalMessage([&] { unshaped.DrawSceneGraph(); }).find("called without reshaping!"),
            std::string::npos);
  auto o = Scene({0, 0, 5});
  o->settings.skybox_on = true;
  Draw(*o);  // no nodes: nothing at all, not even the frame counter moves
  EXPECT_EQ(o->Context().FrameCounter(), 0u);
  o->scene.EnsureMasterNode();
  Draw(*o);
  EXPECT_EQ(o->Context().FrameCounter(), 1u);
  for (int32_t bad : {-1, 1}) {
    o->cur_cam = bad;
    EXPECT_EQ(FatalMessage([&] { Draw(*o); }),
              "cur_cam " + std::to_string(bad) + " out of range for 1 cameras!");
  }
}

TEST_F(DrawGL, LightMarkersAndTheDebugBox) {
  auto o = Scene({0, 0, 6});
  auto& light = o->AddLight();
  light->SetPosition(1, 0, 0);
  light->colour = glm::vec3(1, 0, 0);
  auto& off = o->AddLight();
  off->SetPosition(-1, 0, 0);
  off->enabled = false;
  o->scene.EnsureMasterNode();
  o->settings.light_markers = true;
  o->settings.light_marker_size = 0.3f;
  const Picture pic = Draw(*o);
  pic.save("light_markers");
  const Camera& cam = *o->scene.cameras[0];
  const Rgb lit = pic.at(ToPixel(cam, {1, 0, 0}));
  EXPECT_GT(lit.r, 200);
  EXPECT_LT(lit.g + lit.b, 20);
  EXPECT_LT(pic.at(ToPixel(cam, {-1, 0, 0})).sum(), 10);  // the disabled light has none

  // A marker object is drawn once per enabled light, at the light.
  auto marker = std::make_shared<Objects3D>();
  Add(*marker, CreateCube({0, 0}, {1, 1}), Colour({0, 1, 0, 1}, true),
      glm::scale(glm::mat4(1), glm::vec3(0.4f)));
  o->settings.marker_object = marker;
  const Picture with_object = Draw(*o);
  EXPECT_GT(with_object.at(ToPixel(cam, {1, 0, 0})).g, 200);
  EXPECT_LT(with_object.at(ToPixel(cam, {-1, 0, 0})).sum(), 10);
  o->settings.marker_object.reset();
  o->settings.light_markers = false;

  Add(*o, CreateCube({0, 0}, {1, 1}), Colour({0, 0, 0, 1}, true), glm::mat4(1));
  o->settings.bbox_debug = true;
  const Picture box = Draw(*o);
  box.save("bbox_debug");
  const Rgb b = box.at(W / 2, H / 2);
  EXPECT_GT(b.b, b.r + 40);  // the translucent blue box over the black cube
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

class EmitterGL : public DrawGL {
 protected:
  void SetUp() override {
    DrawGL::SetUp();
    CreateSystemConfig(8, DataFileModeLoose);
    Config().musicFile.clear();
    music = std::make_unique<Music>();
  }
  void TearDown() override {
    music.reset();
    DrawGL::TearDown();
  }
  std::unique_ptr<Music> music;
};

TEST_F(EmitterGL, EmitterDrawsSpritesWithinItsBeats) {
  auto o = Scene({0, 4, 20}, {-7, 0, 0});
  auto emitter = std::make_shared<NodeEffects::ParticleEmitter>(music.get());
  ParticleEmitterSettings s = emitter->settings;
  s.numParticles = 3000;
  s.alpha = 0.4f;
  s.size = 0.6f;
  emitter->ApplySettings(s);
  auto node = o->AddNode();
  node->node_effects.push_back(emitter);
  music->set_seconds(60.0);  // beat 125: the stream is under way
  const Picture pic = Draw(*o);
  pic.save("emitter");
  EXPECT_EQ(emitter->drawn, 3000u);
  EXPECT_GT(pic.lit_count(20), 2000);
  // Between source and target, not elsewhere.
  const Camera& cam = *o->scene.cameras[0];
  EXPECT_GT(pic.mean(ToPixel(cam, {-7, 0, 0}), 4), 20.0);
  EXPECT_LT(pic.mean(ToPixel(cam, {8, 6, 0}), 4), 2.0);

  s.startBeat = 200.0f;
  emitter->ApplySettings(s);
  const Picture before = Draw(*o);
  EXPECT_EQ(emitter->drawn, 0u);
  EXPECT_EQ(before.lit_count(20), 0);

  // The sprite can be replaced by one the scene holds.
  auto sprite = std::make_shared<Texture>();
  emitter->SetTexture(sprite);
  EXPECT_EQ(emitter->texture, sprite);

  node->matrices.push_back(glm::mat4(1));
  s.startBeat = 0.0f;
  emitter->ApplySettings(s);
  EXPECT_EQ(FatalMessage([&] { Draw(*o); }),
            "Particle Emitter only supports exactly one transformation matrix currently, got 2");
  glUseProgram(0);
}

// Particles still waiting at the source, just arrived, behind the camera or wholly outside
// the view are left out before the upload: the picture must be the one every particle gives.
TEST_F(EmitterGL, LeavingOutHiddenParticlesChangesNoPixel) {
  struct Case {
    const char* label;
    glm::vec3 eye, target;
    float started;  // beats since the stream's start
    bool additive;
  };
  const Case cases[] = {
      {"stream across the left edge", {-2, 3, 9}, {-1, 0, 0}, 100.0f, true},
      {"camera inside the stream", {-7, -0.5f, 0.5f}, {-7, -0.5f, -10}, 100.0f, false},
      {"stream just started", {-6, 4, 16}, {-6, 0, 0}, 1.0f, true},
  };
  music->set_seconds(60.0);
  const float beat = static_cast<float>(music->get_beat());
  for (const Case& c : cases) {
    auto o = Scene(c.eye, c.target);
    auto emitter = std::make_shared<NodeEffects::ParticleEmitter>(music.get());
    ParticleEmitterSettings s = emitter->settings;
    s.numParticles = 4000;
    s.alpha = 0.3f;
    s.size = 0.8f;
    s.gravity = 2.0f;
    s.startBeat = beat - c.started;
    s.additive = c.additive;
    emitter->ApplySettings(s);
    o->AddNode()->node_effects.push_back(emitter);

    emitter->leave_out_hidden = false;
    const Picture all = Draw(*o);
    EXPECT_EQ(emitter->sent, 4000u) << c.label;
    emitter->leave_out_hidden = true;
    const Picture shown = Draw(*o);
    EXPECT_EQ(emitter->drawn, 4000u) << c.label;
    EXPECT_GT(emitter->sent, 100u) << c.label;
    EXPECT_LT(emitter->sent, 3000u) << c.label << ": too few left out to show anything";
    EXPECT_GT(all.lit_count(20), 1000) << c.label;
    int differing = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const Rgb a = all.at(x, y), b = shown.at(x, y);
        differing += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    EXPECT_EQ(differing, 0) << c.label;
    if (differing) shown.save(std::string("emitter_left_out_") + c.label);
  }
  glUseProgram(0);
}

TEST_F(EmitterGL, SyncParametersAndTheirThresholds) {
  auto o = Scene({0, 0, 5});
  auto& light = o->AddLight();
  light->shadowSize = 96;
  Light::ReleaseShadowTextures();
  const std::map<std::string, float> base = {
      {"lightAmbient", 1.0f},  {"lightExposure", 2.2f},     {"lightIBL", 1.0f},
      {"lightF0", 4.0f},       {"lightDrawSize", 0.1f},     {"lightShadows", 0.0f},
      {"sceneGlowSamples", 35}, {"sceneGlowScale", 3.0f},   {"sceneGlowIntensity", 1.0f},
      {"sceneSkyBoxRot", 0.0f}, {"sceneSkyBoxHeight", 0.0f}};
  auto run = [&](std::map<std::string, float> values, float scale) {
    music = std::make_unique<Music>();
    for (const auto& [k, v] : base) values.emplace(k, v);
    for (const auto& [k, v] : values) music->open_sync_track(k, v, false);
    o->UpdateSyncParameters(scale, music.get());
  };
  run({}, 40.0f);
  EXPECT_EQ(o->settings.look.ambient, glm::vec3(1.0f));
  EXPECT_FLOAT_EQ(o->settings.look.exposure, 2.2f);
  EXPECT_FLOAT_EQ(o->settings.look.f0, 4.0f);
  EXPECT_EQ(o->settings.look.ibl_color, glm::vec4(1.0f));
  EXPECT_TRUE(o->settings.glow);
  EXPECT_EQ(o->settings.glow_samples, 35);
  EXPECT_FLOAT_EQ(o->settings.glow_scale, 3.0f);
  EXPECT_FALSE(o->settings.shadows);
  EXPECT_TRUE(o->settings.light_markers);
  EXPECT_NEAR(o->settings.light_marker_size, 0.08f, 1e-6);
  run({}, 0.5f);
  EXPECT_FALSE(o->settings.light_markers);  // 0.001 exactly is not above the threshold

  run({{"lightShadows", 0.5f}}, 1.0f);
  EXPECT_FALSE(o->settings.shadows);
  EXPECT_FALSE(light->castShadows);
  EXPECT_EQ(Light::ShadowCubeMap(), 0u) << "a shadow map while no light casts shadows";
  run({{"lightShadows", 0.51f}}, 1.0f);
  EXPECT_TRUE(o->settings.shadows);
  EXPECT_TRUE(light->castShadows);
  EXPECT_NE(Light::ShadowCubeMap(), 0u);
  EXPECT_EQ(Light::ShadowTextureSize(), 96);  // the size the light asks for
  EXPECT_EQ(light->shadowSize, 96);

  run({{"sceneGlowIntensity", 0.001f}}, 1.0f);
  EXPECT_FALSE(o->settings.glow);
  EXPECT_FLOAT_EQ(o->settings.glow_intensity, 0.001f);
  run({{"sceneGlowIntensity", 0.002f}, {"sceneGlowSamples", 35.9f}}, 1.0f);
  EXPECT_TRUE(o->settings.glow);
  EXPECT_EQ(o->settings.glow_samples, 35);
  run({{"sceneGlowSamples", -1.5f}, {"sceneSkyBoxRot", 30.0f}, {"sceneSkyBoxHeight", -4.0f}}, 1.0f);
  EXPECT_EQ(o->settings.glow_samples, -1);
  EXPECT_FLOAT_EQ(o->settings.skybox_angle, 30.0f);
  EXPECT_FLOAT_EQ(o->Sky().position.y, -4.0f);
}

}  // namespace
