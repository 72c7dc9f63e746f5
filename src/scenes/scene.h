// The interface every scene class implements, and the base fields the scene manager
// wires before Init. A scene draws one frame into whatever framebuffer is bound when
// Draw is called and leaves that binding as it found it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/frame_input.h"

class Music;
class FBO;
class ModelCache;
class Text;

class Scene {
 public:
  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  virtual ~Scene() = default;

  // One-time set-up: fonts, models, shaders, sync tracks, textures.
  virtual void Init() = 0;
  // Draws one frame into the framebuffer bound on entry.
  virtual void Draw() = 0;
  // Kept for the interface's shape; nothing calls it.
  virtual void Hook() {}
  // Takes the size to draw at.
  virtual void Reshape(int width, int height) = 0;
  // The tracks whose values switch parts of the picture on and off or between modes. At
  // loading the manager draws the scene for each combination of their values that the
  // show selects it with (Scenes::RehearseScenes), so that the rasteriser's draw code for
  // each is built before the show; a scene without such tracks, at its first moment.
  virtual std::vector<std::string> SwitchTracks() const { return {}; }
  // Beats from which a part of the picture draws that no track switches on (an emitter's
  // first particles): the rehearsal counts passing one as a switch.
  virtual std::vector<double> SwitchBeats() const { return {}; }

  // Borrowed from the scene manager, which outlives every scene.
  KeyboardState* _keyboard = nullptr;
  FrameInfo* _frame_info = nullptr;
  Music* _music = nullptr;
  FBO* _fbo = nullptr;
  ModelCache* _model_cache = nullptr;
  float _aspect = 16.0f / 9.0f;
  int32_t _width = 0;
  int32_t _height = 0;

 protected:
  // The three Reshape bodies most classes share.
  // 2D: stores the size, identity projection and modelview, viewport and scissor.
  void Reshape2D(int width, int height);
  // Text: the 2D body, then the text renderer takes the size when both sides are at least
  // 2 (compared unsigned, so negative sizes pass).
  void ReshapeText(Text& text, int width, int height);
};
