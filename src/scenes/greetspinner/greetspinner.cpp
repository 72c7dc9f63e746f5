/*
 * Draws word-spelling letter wheels in front of a loaded station model. Init must run first: it
 * opens the sync tracks and takes the station's two pivot and two dish nodes with their rest
 * matrices. It then renders the character set into a one-channel letter atlas and a glow atlas,
 * and makes one cube per character under a single wheel node, before adding camera, lights and
 * dish keys. Each Draw updates camera and sync values and turns the dishes by blending the keys of
 * the current and next word. It then places the cubes on their ring, gives the wheel node one
 * matrix per wheel, and switches the shown characters to the glowing material.
 */
#include "scenes/greetspinner/greetspinner.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/material.h"
#include "objects3d/model_cache.h"
#include "objects3d/primitive.h"
#include "scenes/gh22probe5solo/gh22probe5solo.h"
#include "scenes/greetspinner/greet_words.h"
#include "scenes/scene_classes.h"
#include "scenes/space_scene_common.h"
#include "util/camera/camera.h"
#include "util/easydraw/easydraw.h"
#include "util/fbo/fbo.h"
#include "util/light/light.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/music/track_table.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/text/text.h"
#include "util/texture/texture.h"

namespace {

const char* kStation = "data/models/zendrift/gh22_pexa11/RS-8025.glb";
const char* kNormalMap = "data/materials/korvane07_pbr_material/textures/d880mat_normal.jpeg";
const char* kMetalRoughMap = "data/materials/korvane07_pbr_material/textures/d880mat_metallicRoughness.png";
const char* kFont = "data/common/fonts/Impact.ttf";
constexpr float kTwoPi = 6.2831853f;

// An atlas texture: one 8-bit channel with mipmaps, handed to the renderer as (c, c, c, a)
// where a is the channel itself (GL_RED) or 1 (GL_ONE).
std::shared_ptr<Texture> MakeAtlasTexture(const char* name, int side, GLint alpha) {
  auto texture = std::make_shared<Texture>();
  texture->name = name;
  texture->width = texture->height = static_cast<uint32_t>(side);
  texture->mipmaps = true;
  // Clamping keeps sampling at the outer cells from pulling in texels from the opposite edge of
  // the atlas.
  texture->_wrap_mode = GL_CLAMP_TO_EDGE;
  texture->format = GL_RED;
  texture->internalFormat = GL_R8;
  texture->bpp = 8;
  // A failed create() exits with the atlas name and size, so callers never receive a texture that
  // failed to create.
  if (!texture->create()) OX_EXITF("Failed to create the {} ({} x {})", name, side, side);
  // The swizzle repeats the single channel into red, green and blue; alpha is either that channel
  // again (GL_RED, so coverage becomes transparency) or the constant one (GL_ONE, fully opaque).
  const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, alpha};
  glBindTexture(GL_TEXTURE_2D, texture->id);
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// While it lives, drawing goes into level 0 of the texture through a framebuffer of its
// own, cleared to zero, with a viewport over the whole texture. Afterwards the framebuffer
// bindings and the viewport are those from before, and the mip chain is rebuilt. Nothing
// here tests depth, so the framebuffer has no depth buffer.
class DrawIntoTexture {
 public:
  explicit DrawIntoTexture(const Texture& texture) : _texture(texture) {
    // The viewport is read before anything changes it, so the destructor can put it back.
    glGetIntegerv(GL_VIEWPORT, _viewport);
    glGenFramebuffers(1, &_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    // Only mip level 0 is attached; the other levels are filled by glGenerateMipmap when drawing
    // ends.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    // An incomplete framebuffer exits the program instead of drawing nowhere.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      OX_EXITF("Can not draw into the {} ({} x {})", texture.name, texture.width, texture.height);
    }
    // The viewport covers every texel of level 0.
    glViewport(0, 0, GLsizei(texture.width), GLsizei(texture.height));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Clearing to zero makes every texel that is not drawn read as no coverage.
    glClear(GL_COLOR_BUFFER_BIT);
  }
  ~DrawIntoTexture() {
    // Restoring the saved bindings first means the framebuffer is no longer bound when it is
    // deleted.
    _binding.reset();
    glDeleteFramebuffers(1, &_framebuffer);
    glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
    // Texture unit 0 is left active afterwards, whatever unit was active before.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _texture.id);
    // Mipmaps are rebuilt from the freshly drawn level 0; without this, minified letters would
    // sample levels that do not hold the new drawing.
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  DrawIntoTexture(const DrawIntoTexture&) = delete;
  DrawIntoTexture& operator=(const DrawIntoTexture&) = delete;

 private:
  // Constructed during member initialisation, before the constructor body binds the new
  // framebuffer, so it captures the caller's bindings; the optional lets the destructor restore
  // them before deleting the framebuffer.
  std::optional<KeepFramebufferBinding> _binding{std::in_place};
  // Held by reference: the texture must outlive this object, as it does in the scoped blocks of
  // BuildLetterAtlas.
  const Texture& _texture;
  GLuint _framebuffer = 0;
  GLint _viewport[4] = {};
};

}  // namespace

std::unique_ptr<Scene> CreateGreetSpinner() { return std::make_unique<GreetSpinner>(); }

GreetSpinner::GreetSpinner()
    : _charset(greet::kCharacterSet), _words(greet::DefaultWords()) {
  // A word the wheels cannot show is refused here, not in the middle of the show.
  greet::ValidateWords(_words, _charset);
  // Integer square root of the set's size, used only in the log line; the 48 characters give 6.
  _square_root = int32_t(std::sqrt(double(_charset.size())));
  _letters_per_row = greet::LettersPerRow(_charset.size());
  // Nominal side at 256 texels per cell; BuildLetterAtlas asks AtlasSide for the side it actually
  // uses.
  _atlas_side = _letters_per_row * greet::kCellPixels;
  // The longest word sets both the padding width and, in DrawSpinner, the number of wheels.
  _longest_word = greet::LongestWord(_words);
}

GreetSpinner::~GreetSpinner() = default;

// The index comes from SelectWords, which takes it modulo the word count, so it is already in
// range.
std::string GreetSpinner::PadWord(uint64_t index) const {
  return greet::PadWord(_words, _longest_word, index);
}

void GreetSpinner::Init() {
  // Function-local statics are built once; the number after each name is that track's default.
  static const std::vector<TrackDefault> spinner_tracks = {
      {"grspSpacing", 1.05f}, {"grspWheelRad", 7.5f}, {"grspGroup", 0.0f},
      {"grspProgress", 0.0f}, {"grspRotation", 0.0f}};
  static const std::vector<TrackDefault> light_tracks = {
      {"light2X", 0.0f}, {"light2Y", 0.0f}, {"light2Z", 0.0f}, {"light2Intensity", 10.0f}};
  OpenTrackTable(*_music, "", spinner_tracks);
  OpenProbeTracks(*_music);
  // The light2 tracks feed the two coloured lights that DrawSpinner mirrors across y.
  OpenTrackTable(*_music, "", light_tracks);

  _scene.Load(kStation, false);
  _probe = _model_cache->AddCachedModel(_scene, kProbeFile);
  // The mounts are looked up by name, and matrices.at(0) throws if a node has no matrix. The rest
  // matrices are kept so AimDishes rotates from the rest pose each frame instead of adding turns
  // onto last frame's pose.
  for (const char* name : {"RS-8025-Dish Pivot Mount LP", "RS-8025-Dish Pivot Mount LP.001"}) {
    _pivots.push_back(_scene.GetNode(name));
    _pivot_start.push_back(_pivots.back()->matrices.at(0));
  }
  for (const char* name : {"RS-8025-Dish LP", "RS-8025-Dish LP.001"}) {
    _dishes.push_back(_scene.GetNode(name));
    _dish_start.push_back(_dishes.back()->matrices.at(0));
  }

  // The atlas must exist before the cubes, whose materials take the two atlas textures.
  BuildLetterAtlas();
  BuildLetterCubes();
  _scene.PrintStats(false, 0, 0);

  _camera = _scene.AddCamera();
  _main_light = _scene.AddLight();
  _main_light->SetNearFar(0.035f, 70.0f);
  // Both extra lights start in the transition colour; DrawSpinner sets position, intensity and
  // colour of lights 1 and 2 of the scene every frame.
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<Light>& extra = _scene.AddLight();
    extra->colour = _transition_colour;
    extra->SetNearFar(0.035f, 70.0f);
  }
  TurnShadowsOn(_scene);
  _scene.SetSkyBox(glm::vec3(0.0f), 70.0f);

  // Keys are made for the list's size; AimDishes indexes them by the current and next word, both
  // below that size.
  const greet::DishKeys keys = greet::MakeDishKeys(_words.size());
  _pivot_keys = keys.pivot;
  _dish_keys = keys.dish;
  _scene.Prewarm();
}

void GreetSpinner::BuildLetterAtlas() {
  _text = std::make_unique<Text>(kFont, 0, 168);
  LogVerbose("{} characters, {} letters per row, sr is {}", _charset.size(), _letters_per_row,
             _square_root);
  GLint max_size = 0;
  // The driver's largest texture side bounds the atlas; AtlasSide throws std::runtime_error when
  // the needed side exceeds it.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  const int side = greet::AtlasSide(_letters_per_row, max_size);

  // White letters with coverage in all four channels, as the cubes' base colour.
  _letter_atlas = MakeAtlasTexture("letter atlas", side, GL_RED);
  // The text layout is sized to the atlas while drawing into it; sides below 2 are skipped, as in
  // Reshape.
  if (side >= 2) _text->Reshape(side, side);
  {
    DrawIntoTexture target(*_letter_atlas);
    _text->SetGlState();
    _text->UseShader();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Cell size as a fraction of the atlas. With L letters per row, character i goes to column i
    // mod L and row i / L, so with L = 7, character 13 lands at column 6, row 1.
    const float cell = 1.0f / float(_letters_per_row);
    for (size_t i = 0; i < _charset.size(); ++i) {
      const float column = float(i % size_t(_letters_per_row)), row = float(i / size_t(_letters_per_row));
      // The character goes in as an argument: "%" and "\\" print as themselves.
      _text->PrintLayout(column * cell - 0.43f, row * cell + 0.017f, 1.0f, 1.0f, 1.0f, 1, 3, "%c",
                         _charset[i]);
    }
  }

  // The letters' colour times their coverage, opaque: the emission of the glowing cubes.
  _glow_atlas = MakeAtlasTexture("glow atlas", side, GL_ONE);
  {
    DrawIntoTexture target(*_glow_atlas);
    // The quad samples the letter atlas through a shader that multiplies colour by alpha; with the
    // red swizzle both equal the coverage, and the GL_ONE swizzle then shows the result as opaque.
    UseDefaultTexture2DMultiplyAlphaShader();
    // Depth state is saved and restored around the copy; with the test off, the whole quad always
    // lands.
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _letter_atlas->id);
    DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
    glPopAttrib();
  }
}

void GreetSpinner::BuildLetterCubes() {
  _box = std::make_shared<Material>(DefaultWhite);
  _box->name = "box";
  // The cubes are closed and wound outward, so a back face is always behind a front face
  // of the same cube: culled, it looks the same and costs no shading.
  _box->double_sided = false;
  _box->base_color_texture = _letter_atlas;
  _normal_map = std::make_shared<Texture>(kNormalMap);
  _metallic_roughness_map = std::make_shared<Texture>(kMetalRoughMap);
  // Uploaded with their mip chains; nothing reads the decoded pixels again.
  for (Texture* map : {_normal_map.get(), _metallic_roughness_map.get()}) {
    // Swapping with an empty vector releases the storage, which clear() alone would keep.
    std::vector<unsigned char>().swap(map->imageData);
  }
  _box->normal_texture = _normal_map;
  _box->metallic_roughness_texture = _metallic_roughness_map;

  _box_glow = std::make_shared<Material>(DefaultWhite);
  *_box_glow = *_box;
  _box_glow->name = "box_glow";
  _box_glow->emissive_texture = _glow_atlas;
  // Starting value only: DrawSpinner sets the emissive factor every frame to the settled or
  // transition colour.
  _box_glow->emissive_factor = _transition_colour;

  _letter_wheel = _scene.AddNode(nullptr);
  _letter_wheel->name = "LetterWheel";

  // Every face first gets the space's cell, so all sides but the two retextured ones show a blank;
  // the space is in kCharacterSet, so find does not return npos.
  const size_t blank = _charset.find(' ');
  const std::array<float, 4> b = greet::LetterRect(blank, _letters_per_row);
  for (size_t i = 0; i < _charset.size(); ++i) {
    const std::array<float, 4> r = greet::LetterRect(i, _letters_per_row);
    std::shared_ptr<Primitive> cube = CreateCube(glm::vec2(b[0], b[1]), glm::vec2(b[2], b[3]));
    cube->name = "LetterCube";
    const float u0 = r[0], v0 = r[1], u1 = r[2], v1 = r[3];
    // The first twelve vertices, two faces of six in CreateCube's vertex order, get the
    // character's rect; the second six use the same corners in another order.
    const float front[12][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u0, v1}, {u1, v0}, {u1, v1},
                                {u0, v0}, {u0, v1}, {u1, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    for (int v = 0; v < 12; ++v) {
      // .at throws if the cube has fewer than 24 texture coordinates.
      cube->texCoords.at(size_t(v) * 2) = front[v][0];
      cube->texCoords.at(size_t(v) * 2 + 1) = front[v][1];
    }
    _scene.SetMaterial(cube, _box);
    // Characters at positions 0, 3, 6 and so on start with the glow material; DrawSpinner resets
    // every cube to the box each frame before choosing the glowing ones.
    if (i % 3 == 0) _scene.SetMaterial(cube, _box_glow);
    std::shared_ptr<SceneNode> node = _scene.AddMeshNode(_scene.AddMesh(cube), _letter_wheel);
    node->name = "Node '" + std::string(1, _charset[i]) + "'";
    // Keyed by character position, so map order equals character order.
    _letter_nodes[i] = node;
  }
  // A snapshot of the children in insertion order, which is character order;
  // OrderCubesNearestFirst pairs this list with _letter_nodes by position.
  _cube_children = _letter_wheel->children;
}

std::vector<std::string> GreetSpinner::SwitchTracks() const { return ShadowSwitchTracks(); }

void GreetSpinner::Reshape(int width, int height) {
  Reshape2D(width, height);
  // The text is reshaped only at sizes of at least 2, and only once BuildLetterAtlas has made it.
  if (width >= 2 && height >= 2 && _text) _text->Reshape(width, height);
  _scene.Reshape(width, height, _aspect);
}

void GreetSpinner::AimDishes() {
  // Both antennas blend the keys of the current and next word linearly by progress: keys 0 and 1.2
  // at progress 0.25 give 0.3. Progress is not clamped, so values outside 0 to 1 carry on past the
  // keys.
  const greet::WordStep step = greet::SelectWords(_music->get_sync_value("grspGroup"), _words.size());
  const float p = _music->get_sync_value("grspProgress");
  for (size_t m = 0; m < 2; ++m) {
    const float azimuth = (1 - p) * _pivot_keys[m][step.current] + p * _pivot_keys[m][step.next];
    // Rotating from the rest matrix gives an absolute pose each frame: pivots turn about their y
    // axis and dishes about their z axis, in radians.
    _pivots[m]->SetMatrix(glm::rotate(_pivot_start[m], azimuth, glm::vec3(0, 1, 0)));
    const float elevation = (1 - p) * _dish_keys[m][step.current] + p * _dish_keys[m][step.next];
    _dishes[m]->SetMatrix(glm::rotate(_dish_start[m], elevation, glm::vec3(0, 0, 1)));
  }
}

// The global scope operator calls the free function; unqualified, the name would find this member
// and call it again.
void GreetSpinner::UpdateProbe() { ::UpdateProbe(*_probe, *_music); }

void GreetSpinner::DrawSpinner() {
  auto v = [this](const char* name) { return _music->get_sync_value(name); };
  _main_light->position = glm::vec3(v("lightX"), v("lightY"), v("lightZ"));
  _main_light->UpdateMatrices();
  _main_light->intensity = v("lightIntensity");
  _main_light->range = v("lightRange");

  const float s = v("grspSpacing"), radius = v("grspWheelRad");
  const size_t n = _charset.size();
  // Each character's cube sits on a ring about the x axis: it is turned k/n of a full turn, then
  // pushed out by the radius. With 48 characters, character 12 sits a quarter turn round.
  for (const auto& [k, node] : _letter_nodes) {
    node->SetMatrix(glm::translate(
        glm::rotate(glm::mat4(1.0f), kTwoPi * float(k) / float(n), glm::vec3(1, 0, 0)),
        glm::vec3(0, 0, radius)));
  }
  const size_t wheels = size_t(_longest_word);
  // One matrix per wheel on the shared wheel node; each cube is drawn once for each of these
  // matrices.
  _letter_wheel->matrices.resize(wheels);

  const greet::WordStep step = greet::SelectWords(v("grspGroup"), _words.size());
  const float p = v("grspProgress");
  const std::string w1 = PadWord(step.current), w2 = PadWord(step.next);

  // Indices are looked up by the names set in BuildLetterCubes.
  const uint32_t box_index = _scene.GetMaterialIndex("box");
  const uint32_t glow_index = _scene.GetMaterialIndex("box_glow");
  auto cube_of = [this](size_t k) -> Primitive& {
    return *_scene.GetMesh(_letter_nodes.at(k)->meshes.at(0))->primitives.at(0);
  };
  // All cubes go back to the plain material first, so only the characters shown in this frame
  // glow.
  for (const auto& [k, node] : _letter_nodes) {
    Primitive& prim = cube_of(k);
    prim.materialIndex = int32_t(box_index);
    prim.material = _box;
  }

  const glm::vec3 colour = greet::Settled(p) ? _settled_colour : _transition_colour;
  const glm::vec3 pos1(v("light2X"), v("light2Y"), v("light2Z"));
  // The second light mirrors the first across y = 0.
  const glm::vec3 pos2(pos1.x, -pos1.y, pos1.z);
  const float intensity = v("light2Intensity");
  // Bounded by the light count, so a scene with fewer lights skips the missing ones.
  for (size_t i = 1; i <= 2 && i < _scene.scene.lights.size(); ++i) {
    Light& light = *_scene.scene.lights[i];
    light.position = i == 1 ? pos1 : pos2;
    light.UpdateMatrices();
    light.intensity = intensity;
    light.colour = colour;
  }
  // The glow follows the lights: one colour while the wheels rest, another during a transition.
  _box_glow->emissive_factor = colour;

  const std::vector<float> angles = greet::WheelAngles(w1, w2, p, v("grspRotation"), wheels, _charset);
  // The glow switches to the target word at the halfway point of the transition.
  const std::string& shown = p >= 0.5f ? w2 : w1;
  for (size_t i = 0; i < wheels; ++i) {
    // Wheels are spaced s apart and centred on x = 0: with 25 wheels and s = 1.05, wheel 0 sits at
    // -12.6 and wheel 24 at 12.6. Each is then turned by minus its angle about x.
    _letter_wheel->matrices[i] =
        glm::rotate(glm::translate(glm::mat4(1.0f),
                                   glm::vec3(float(i) * s - float(wheels - 1) * s * 0.5f, 0, 0)),
                    -angles[i], glm::vec3(1, 0, 0));
    // Wheels beyond a shorter padded word show a space.
    const char g = i < shown.size() ? shown[i] : ' ';
    // The material belongs to a character's cube, which is drawn on every wheel, so a glowing
    // character glows on all wheels. CharacterIndex throws for characters outside the set, which
    // the constructor's validation rules out for listed words.
    Primitive& prim = cube_of(greet::CharacterIndex(g, _charset));
    prim.materialIndex = int32_t(glow_index);
    prim.material = _box_glow;
  }
  OrderCubesNearestFirst();
}

void GreetSpinner::OrderCubesNearestFirst() {
  // Each character's cube is one draw for all wheels. Drawn nearest first (summed over
  // the wheels), more of the cubes behind them fail the depth test before shading. The
  // picture does not depend on the order.
  const glm::vec3 eye = _camera->eye;
  _cube_order.clear();
  for (const auto& [k, node] : _letter_nodes) {
    // Column 3 of the ring matrix is the cube's offset on the ring; each wheel matrix carries it
    // to that wheel, and the distances are summed.
    const glm::mat4& ring = node->matrices.at(0);
    float distance = 0.0f;
    for (const glm::mat4& wheel : _letter_wheel->matrices) {
      distance += glm::length(glm::vec3(wheel * ring[3]) - eye);
    }
    // Pairs by position: the n-th map entry is the n-th child in the snapshot, both in character
    // order.
    _cube_order.emplace_back(distance, _cube_children.at(_cube_order.size()));
  }
  // Sorted by summed distance; equal distances fall back to node index, so the order is
  // deterministic.
  std::sort(_cube_order.begin(), _cube_order.end());
  // Only the order of the children changes, not which nodes they are.
  for (size_t j = 0; j < _cube_order.size(); ++j) _letter_wheel->children[j] = _cube_order[j].second;
}

void GreetSpinner::Draw() {
  // Camera, lights and sync parameters are updated before the dishes and wheels, and the scene
  // graph is drawn last with everything set for this frame.
  _camera->Update(_keyboard, _frame_info, 40.0f, _music);
  _main_light->UpdateFromSync(40.0f, _music);
  _scene.UpdateSyncParameters(40.0f, _music);
  AimDishes();
  UpdateProbe();
  DrawSpinner();
  _scene.DrawSceneGraph();
}
