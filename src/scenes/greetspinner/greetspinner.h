// Greetings on 25 letter wheels in front of the RS-8025 relay station: each wheel is a
// ring of 48 letter cubes, the wheels together spell one word of the list, and the
// station's two dishes re-aim, one per step, as the words change.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "objects3d/objects3d.h"
#include "scenes/scene.h"

class Camera;
class Light;
class Material;
class SceneNode;
class Text;
class Texture;

class GreetSpinner : public Scene {
 public:
  GreetSpinner();
  ~GreetSpinner() override;
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;
  std::vector<std::string> SwitchTracks() const override;

  void AimDishes();
  void UpdateProbe();
  void DrawSpinner();
  std::string PadWord(uint64_t index) const;
  void BuildLetterAtlas();
  void BuildLetterCubes();

 private:
  void OrderCubesNearestFirst();

  std::unique_ptr<Text> _text;
  // Both atlases hold one channel (the letters are white) and are drawn once in Init;
  // a swizzle gives the renderer the four channels it samples.
  std::shared_ptr<Texture> _letter_atlas;
  std::shared_ptr<Texture> _glow_atlas;
  std::shared_ptr<Texture> _normal_map;
  std::shared_ptr<Texture> _metallic_roughness_map;
  std::shared_ptr<Material> _box;
  std::shared_ptr<Material> _box_glow;
  std::string _charset;
  int32_t _square_root = 0;
  int32_t _letters_per_row = 0;
  int32_t _atlas_side = 0;
  std::shared_ptr<Camera> _camera;
  std::shared_ptr<Light> _main_light;
  Objects3D _scene;
  // Ordered by position in the character set (the key is that position).
  std::map<size_t, std::shared_ptr<SceneNode>> _letter_nodes;
  std::shared_ptr<SceneNode> _letter_wheel;
  // The wheel node's children (node indices) in character-set order, and the draw order
  // of the current frame (summed distance to the eye, node index).
  std::vector<uint32_t> _cube_children;
  std::vector<std::pair<float, uint32_t>> _cube_order;
  std::vector<std::string> _words;
  uint64_t _longest_word = 0;
  glm::vec3 _transition_colour{1.0f, 0.2f, 0.2f};
  glm::vec3 _settled_colour{0.2f, 1.0f, 0.2f};
  std::vector<std::shared_ptr<SceneNode>> _pivots;
  std::vector<std::shared_ptr<SceneNode>> _dishes;
  std::shared_ptr<SceneNode> _probe;
  std::vector<glm::mat4> _pivot_start;
  std::vector<glm::mat4> _dish_start;
  std::array<std::vector<float>, 2> _pivot_keys;
  std::array<std::vector<float>, 2> _dish_keys;
};
