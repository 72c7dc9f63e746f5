/*
 * Defines the eleven full-screen post-processing passes, along with the list that creates them in
 * a fixed order, the sync tracks that drive them and the pure planning of the chain that runs
 * them. Each pass loads a vertex and fragment shader from its folder when it is built and
 * registers parameters whose full names begin with the effect name. Its apply copies the current
 * values, some reshaped by the small maths functions at the end, into uniforms. The name list, the
 * creation list and the order values the planner sorts share one index per effect.
 */
#include "effects/postproc.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "util/color/color.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"

namespace Effects {

namespace {

// Example: folder "blur" gives "data/effects/postproc/blur/blur.vert".
std::string ShaderPath(const std::string& folder, const char* extension) {
  return "data/effects/postproc/" + folder + "/" + folder + extension;
}

}  // namespace

PostProc::PostProc(std::string name, const std::string& folder)
    : _name(std::move(name)),
      _shader(std::make_unique<ShaderProgram>(ShaderPath(folder, ".vert"),
                                              ShaderPath(folder, ".frag"))) {}

PostProc::~PostProc() = default;

// The base does nothing before apply, and none of the passes here override it.
void PostProc::prepare(int, int, double, FBO*) {}

// Example: Blur's "Scale" is stored as "BlurScale", which becomes the track "ppBlurScale". The two
// vectors grow together, so index j names the same parameter in both.
void PostProc::addParam(const std::string& word, float default_value) {
  _param_names.push_back(_name + word);
  _values.push_back(default_value);
}

void PostProc::setParam(int index, float value) {
  // Negative and too large indices both go to the fatal message before the write below.
  if (index < 0 || static_cast<size_t>(index) >= _values.size()) {
    ExitMsgFormat("effects/effect", __LINE__, "WARNING: Param index {} for effect {} is out of bounds",
                  index, _name);
  }
  _values[static_cast<size_t>(index)] = value;
}

void PostProc::UseWithProjection() const {
  _shader->Use();
  _shader->SetUniformMat4("ProjectionMatrix", UnitSquareProjection().data());
}

// ---- the effects ----

Dither::Dither() : PostProc("Dither", "dither") { addParam("Factor", 0.5f); }

void Dither::apply(int width, int height, double) {
  UseWithProjection();
  // values[0] is Factor; the block counts scale with the render size.
  const glm::vec2 blocks = DitherBlocks(_values[0], width, height);
  _shader->SetUniformVec2("blocks", blocks.x, blocks.y);
}

Fade::Fade() : PostProc("Fade", "fade") { addParam("Value", 0.0f); }

void Fade::apply(int, int, double) {
  UseWithProjection();
  const glm::vec2 color = FadeColor(_values[0]);
  _shader->SetUniformVec2("color", color.x, color.y);
}

Blur::Blur() : PostProc("Blur", "blur") {
  addParam("Scale", 2.5f);
  addParam("Iterations", 3.0f);
}

void Blur::apply(int, int, double) {
  UseWithProjection();
  // The stored scale is a thousand times the uniform: the default 2.5 is sent as 0.0025.
  _shader->SetUniformFloat("Scale", _values[0] * 0.001f);
  _shader->SetUniformFloat("Iterations", _values[1]);
}

Radblur::Radblur() : PostProc("Radblur", "radblur") {
  addParam("CntrX", 0.5f);
  addParam("CntrY", 0.5f);
  addParam("Step", 0.9f);
  addParam("Strength", 1.0f);
}

void Radblur::apply(int, int, double) {
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  UseWithProjection();
  _shader->SetUniformVec4("RadialBlurParams", _values[0], _values[1], _values[2], _values[3]);
}

Film::Film() : PostProc("Film", "film") {
  addParam("Color", 1.0f);
  addParam("Monochrome", 0.0f);
  addParam("BrownSepia", 0.0f);
  addParam("GreenSepia", 0.0f);
  addParam("BlueSepia", 0.0f);
  addParam("Contrast", 0.0f);
  addParam("Brightness", 0.0f);
  addParam("FilmgrainAmount", 0.0f);
  addParam("ScanlineAmount", 0.0f);
}

void Film::apply(int, int, double beat) {
  UseWithProjection();
  _shader->SetUniformFloat("time", FilmTime(beat));
  _shader->SetUniformFloat("Color", _values[0]);
  _shader->SetUniformFloat("Monochrome", _values[1]);
  _shader->SetUniformFloat("BrownSepia", _values[2]);
  _shader->SetUniformFloat("GreenSepia", _values[3]);
  _shader->SetUniformFloat("BlueSepia", _values[4]);
  // Contrast is stored as an offset from 1, so the default 0 is sent as 1.
  _shader->SetUniformFloat("Contrast", _values[5] + 1.0f);
  _shader->SetUniformFloat("Brightness", _values[6]);
  _shader->SetUniformFloat("FilmgrainAmount", _values[7]);
  _shader->SetUniformFloat("ScanlineAmount", _values[8]);
}

Kaleidoscope::Kaleidoscope() : PostProc("Kaleidoscope", "kaleidoscope") {
  addParam("Rotation", 0.0f);
  addParam("Divisions", 7.0f);
}

void Kaleidoscope::apply(int, int, double) {
  UseWithProjection();
  _shader->SetUniformFloat("Rotation", _values[0]);
  _shader->SetUniformFloat("Divisions", _values[1]);
}

// Uses the same shader folder as Kaleidoscope, but the name K2 gives its parameters separate
// tracks such as "ppK2Rotation", so both can be active in one chain with different settings.
K2::K2() : PostProc("K2", "kaleidoscope") {
  addParam("Rotation", 0.0f);
  addParam("Divisions", 7.0f);
}

void K2::apply(int, int, double) {
  UseWithProjection();
  _shader->SetUniformFloat("Rotation", _values[0]);
  _shader->SetUniformFloat("Divisions", _values[1]);
}

Lens::Lens() : PostProc("Lens", "lens") {
  addParam("H", 0.89f);
  addParam("S", 0.29f);
  addParam("L", 0.8f);
  addParam("X", 0.25f);
  addParam("Y", 0.25f);
  addParam("Intensity", 1.0f);
  addParam("SunSize", 1.0f);
  addParam("FlareStr", 1.0f);
  addParam("AnIntensity", 1.0f);
  addParam("AnStretch", 1.0f);
  addParam("AnBright", 1.0f);
}

void Lens::apply(int width, int height, double) {
  UseWithProjection();
  _shader->SetUniformVec3("u_SunColor", LensSunColor(_values[0], _values[1], _values[2]));
  // Sun position and colour each come from three or two consecutive parameters, in the order the
  // constructor added them.
  _shader->SetUniformVec2("u_SunPos", _values[3], _values[4]);
  _shader->SetUniformFloat("u_Intensity", _values[5]);
  _shader->SetUniformFloat("u_SunSize", _values[6]);
  _shader->SetUniformFloat("u_FlareStrength", _values[7]);
  _shader->SetUniformFloat("u_AnFlareIntensity", _values[8]);
  _shader->SetUniformFloat("u_AnFlareStretch", _values[9]);
  _shader->SetUniformFloat("u_AnFlareBrightness", _values[10]);
  // The render size is at least 1 x 1; a zero height would only come from a caller fault.
  _shader->SetUniformFloat("u_Aspect", static_cast<float>(width) /
                                           static_cast<float>(std::max(height, 1)));
}

Subdiv::Subdiv() : PostProc("Subdiv", "subdiv") {
  addParam("NX", 2.0f);
  addParam("NY", 2.0f);
  addParam("OffX", 0.0f);
  addParam("OffY", 0.0f);
  addParam("Rot", 0.0f);
  addParam("RotX", 0.5f);
  addParam("RotY", 0.5f);
}

void Subdiv::apply(int, int, double) {
  UseWithProjection();
  _shader->SetUniformVec2("N", _values[0], _values[1]);
  _shader->SetUniformVec2("Off", _values[2], _values[3]);
  _shader->SetUniformFloat("Rot", _values[4]);
  _shader->SetUniformVec2("RotOff", _values[5], _values[6]);
}

Noise::Noise() : PostProc("Noise", "noise") {
  addParam("Alpha", 0.5f);
  addParam("Time", 0.0f);
}

void Noise::apply(int, int, double) {
  UseWithProjection();
  _shader->SetUniformFloat("Alpha", _values[0]);
  _shader->SetUniformFloat("Time", _values[1]);
}

VHS::VHS() : PostProc("VHS", "vhs") {
  addParam("Alpha", 0.5f);
  addParam("Time", 0.0f);
  addParam("BandOn", 0.0f);
}

void VHS::apply(int, int, double) {
  UseWithProjection();
  _shader->SetUniformFloat("Alpha", _values[0]);
  _shader->SetUniformFloat("iTime", _values[1]);
  _shader->SetUniformFloat("BandOn", _values[2]);
}

// ---- list ----

const std::array<const char*, kPostProcCount>& PostProcNames() {
  // Must list the names in the order CreatePostProcEffects builds the effects, since both are
  // indexed by effect number.
  static const std::array<const char*, kPostProcCount> names = {
      "Dither", "Fade", "Blur", "Radblur", "Film", "Kaleidoscope",
      "K2",     "Lens", "Subdiv", "Noise", "VHS"};
  return names;
}

std::vector<std::unique_ptr<PostProc>> CreatePostProcEffects() {
  std::vector<std::unique_ptr<PostProc>> effects;
  // The push order below fixes each effect's index, which the order values and PostProcNames
  // follow.
  effects.reserve(kPostProcCount);
  effects.push_back(std::make_unique<Dither>());
  effects.push_back(std::make_unique<Fade>());
  effects.push_back(std::make_unique<Blur>());
  effects.push_back(std::make_unique<Radblur>());
  effects.push_back(std::make_unique<Film>());
  effects.push_back(std::make_unique<Kaleidoscope>());
  effects.push_back(std::make_unique<K2>());
  effects.push_back(std::make_unique<Lens>());
  effects.push_back(std::make_unique<Subdiv>());
  effects.push_back(std::make_unique<Noise>());
  effects.push_back(std::make_unique<VHS>());
  return effects;
}

void OpenPostProcTracks(Music& music, const std::vector<std::unique_ptr<PostProc>>& effects,
                        bool live) {
  for (const auto& effect : effects) {
    // The name track's default of -1 is below 0, the range OrderActiveEffects treats as inactive.
    music.open_sync_track("pp" + effect->name(), -1.0f, live);
    for (size_t j = 0; j < effect->param_names().size(); ++j) {
      music.open_sync_track("pp" + effect->param_names()[j], effect->values()[j], live);
    }
  }
}

// ---- the chain ----

std::vector<int> OrderActiveEffects(const std::vector<float>& order_values) {
  std::vector<int> active;
  for (size_t i = 0; i < order_values.size(); ++i) {
    // A NaN fails this comparison and counts as inactive. Example: values {-1, 2, 0, 2} give
    // active {1, 2, 3}, sorted to {2, 1, 3}; the two 2s keep list order because the sort is
    // stable.
    if (order_values[i] >= 0.0f) active.push_back(static_cast<int>(i));
  }
  std::stable_sort(active.begin(), active.end(), [&](int a, int b) {
    return order_values[static_cast<size_t>(a)] < order_values[static_cast<size_t>(b)];
  });
  return active;
}

std::vector<PostProcPass> PlanPostProcChain(const std::vector<float>& order_values,
                                            int buffer_count) {
  const std::vector<int> order = OrderActiveEffects(order_values);
  std::vector<PostProcPass> passes;
  passes.reserve(order.size());
  // Buffers 1 .. buffer_count - 1 take turns; the guard only keeps the modulus defined
  // for a caller that passes too few.
  const int ring = std::max(buffer_count - 1, 1);
  int source = 1;
  for (size_t k = 0; k < order.size(); ++k) {
    PostProcPass pass;
    pass.effect = order[k];
    pass.source = source;
    // The last pass always draws to the window, so a single active effect reads buffer 1 and draws
    // straight to the screen.
    if (k + 1 == order.size()) {
      pass.target = kWindowTarget;
    } else {
      // Example with buffer_count 3 (ring 2) and three active effects: 1 -> 2, 2 -> 1, 1 ->
      // window. With buffer_count 4 (ring 3), the targets run 2, 3, 1, 2 and so on.
      pass.target = source % ring + 1;
      source = pass.target;
    }
    passes.push_back(pass);
  }
  return passes;
}

// ---- uniform maths ----

float DitherBlockScale(float factor) {
  // Example: factor 0.5 gives a bracket of 0.575 and a scale of about 0.190. Factor 0 gives 1, and
  // factor 1 gives 0.15 cubed, 0.003375.
  const float bracket = 1.0f - factor * 0.85f;
  return static_cast<float>(std::pow(static_cast<double>(bracket), 3.0));
}

glm::vec2 DitherBlocks(float factor, int width, int height) {
  const float k = DitherBlockScale(factor);
  // Example: factor 0.5 at 1280 x 720 gives about 243.3 x 136.9 blocks.
  return {static_cast<float>(width) * k, static_cast<float>(height) * k};
}

// Example: 0.5 gives (1, 0.5), -0.3 gives (0, 0.3) and 0 gives (0, 0).
glm::vec2 FadeColor(float value) { return {value > 0.0f ? 1.0f : 0.0f, std::fabs(value)}; }

glm::vec3 LensSunColor(float h, float s, float l) { return HslToRgb(glm::vec3(h, s, l)); }

// The beat is narrowed to float before the constant is added.
float FilmTime(double beat) { return static_cast<float>(beat) + 999.9953f; }

}  // namespace Effects
