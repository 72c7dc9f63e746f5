// Post-processing: full-screen passes over the composed picture, each a shader program fed
// with a few float parameters that sync tracks drive. The frame pipeline chains the active
// ones every frame; this header also holds the pure planning of that chain (order and
// buffer ping-pong) and the small maths of the effects' uniforms.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class FBO;
class Music;
class ShaderProgram;

namespace Effects {

// The base of the eleven passes. Parameters are appended in pairs (full name, value) by
// the constructors only, so index j of both lists always belongs together.
class PostProc {
 public:
  virtual ~PostProc();
  PostProc(const PostProc&) = delete;
  PostProc& operator=(const PostProc&) = delete;

  // Called right before apply with the buffer that holds the input picture.
  virtual void prepare(int width, int height, double beat, FBO* source);
  // Uses the effect's program and sets its uniforms (projection included). Draws nothing:
  // the caller binds the target, binds the input's colour texture on unit 0 and draws
  // DrawQuad(0, 0, 1, 1) with the program left in use.
  virtual void apply(int width, int height, double beat) = 0;

  // Fatal "WARNING: Param index {} for effect {} is out of bounds" outside the list.
  void setParam(int index, float value);

  const std::string& name() const { return _name; }
  const std::vector<float>& values() const { return _values; }
  const std::vector<std::string>& param_names() const { return _param_names; }
  ShaderProgram& shader() const { return *_shader; }

 protected:
  // Loads "data/effects/postproc/<folder>/<folder>.vert" and ".frag".
  PostProc(std::string name, const std::string& folder);
  void addParam(const std::string& word, float default_value);
  // Uses the program and sets "ProjectionMatrix" to the unit square.
  void UseWithProjection() const;

  std::string _name;
  std::vector<float> _values;
  std::vector<std::string> _param_names;
  std::unique_ptr<ShaderProgram> _shader;
};

class Dither final : public PostProc {
 public:
  Dither();
  void apply(int width, int height, double beat) override;
};
class Fade final : public PostProc {
 public:
  Fade();
  void apply(int width, int height, double beat) override;
};
class Blur final : public PostProc {
 public:
  Blur();
  void apply(int width, int height, double beat) override;
};
class Radblur final : public PostProc {
 public:
  Radblur();
  void apply(int width, int height, double beat) override;
};
class Film final : public PostProc {
 public:
  Film();
  void apply(int width, int height, double beat) override;
};
class Kaleidoscope final : public PostProc {
 public:
  Kaleidoscope();
  void apply(int width, int height, double beat) override;
};
// The kaleidoscope pass under a second name, with tracks of its own.
class K2 final : public PostProc {
 public:
  K2();
  void apply(int width, int height, double beat) override;
};
class Lens final : public PostProc {
 public:
  Lens();
  void apply(int width, int height, double beat) override;
};
class Subdiv final : public PostProc {
 public:
  Subdiv();
  void apply(int width, int height, double beat) override;
};
class Noise final : public PostProc {
 public:
  Noise();
  void apply(int width, int height, double beat) override;
};
class VHS final : public PostProc {
 public:
  VHS();
  void apply(int width, int height, double beat) override;
};

inline constexpr int kPostProcCount = 11;

// Effect names in list order; the list order breaks ties between equal order values.
const std::array<const char*, kPostProcCount>& PostProcNames();

// Creates the eleven effects in list order (each loads its shaders at once).
std::vector<std::unique_ptr<PostProc>> CreatePostProcEffects();

// Opens "pp" + name (default -1) and then "pp" + every full parameter name with its
// default, effect by effect in list order; `live` as Music::open_sync_track takes it.
void OpenPostProcTracks(Music& music, const std::vector<std::unique_ptr<PostProc>>& effects,
                        bool live = true);

// ---- the chain, pure ----

// Indices of the active effects in running order: an effect is active when its order
// value is 0 or more (NaN is not); ascending values, ties kept in list order.
std::vector<int> OrderActiveEffects(const std::vector<float>& order_values);

// One pass of the chain: the effect reads composition buffer `source` and draws into
// buffer `target`, or onto the window when `target` is kWindowTarget (the last pass).
inline constexpr int kWindowTarget = -1;
struct PostProcPass {
  int effect = 0;
  int source = 1;
  int target = kWindowTarget;
  bool operator==(const PostProcPass&) const = default;
};

// The passes for these order values with `buffer_count` composition buffers (buffer 0 is
// the multisampled one; the chain starts at buffer 1 and alternates between 1 and
// buffer_count - 1 ... with three buffers: 1 -> 2 -> 1 -> ...). Empty when nothing is
// active. buffer_count must be at least 3 for the passes to alternate.
std::vector<PostProcPass> PlanPostProcChain(const std::vector<float>& order_values,
                                            int buffer_count);

// ---- uniform maths ----

// Dither's block-count scale: (1 - factor x 0.85)^3, the bracket in single precision.
float DitherBlockScale(float factor);
// Dither's "blocks" for a render size.
glm::vec2 DitherBlocks(float factor, int width, int height);
// Fade's "color": (1 when value > 0 else 0, |value|).
glm::vec2 FadeColor(float value);
// Lens's "u_SunColor" from hue, saturation and lightness.
glm::vec3 LensSunColor(float h, float s, float l);
// Film's "time": the beat in single precision plus 999.9953.
float FilmTime(double beat);

}  // namespace Effects
