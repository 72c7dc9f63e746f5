// The two instanced cube effects that the cube-formers and glowing-blobs scenes share:
// an 8 x 8 x 8 formation that opens gaps between its halves, bursts from its centre and
// lets every fifteenth cube glow with the music; and greetings spelled in cubes of the
// cube font, five at a time one behind the other, the current one white and glowing, the
// next fading in. The layouts are pure: track values and beat in, instance matrices and
// colours out. Each scene writes them into its own node and material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "util/cubefont/cubefont.h"

class Material;
class SceneNode;

namespace CubeFormation {

inline constexpr int kSide = 8;
inline constexpr int kFormationCubes = kSide * kSide * kSide;  // 512
// Every kGlowPeriod-th cube glows; the glowing set moves on with each beat.
inline constexpr int64_t kGlowPeriod = 15;
// Formation cubes move three indices on per beat.
inline constexpr int64_t kFormationGlowStep = 3;
inline constexpr int kSimultaneousGreetings = 5;

// What a greetings layout does when its tracks ask for more cubes than it allows: end the
// run with the count in the message, or lay out only as many layers as fit.
enum class OverLimit { kEndRun, kDropLayers };
struct GreetingsLimit {
  int64_t max_cubes;
  OverLimit over;
};

// One instance list: a matrix per cube and, in the same order, its colours.
struct CubeInstances {
  std::vector<glm::mat4> matrices;
  std::vector<glm::vec3> emission;
  std::vector<glm::vec4> base_colors;  // left empty by the formation
};

// p / |p|, or the zero vector where p has no direction (zero length, or not finite).
glm::vec3 DirectionOrZero(glm::vec3 p);

// Whether cube `index` glows in the beat: (step x trunc(beat) + index) is a multiple of
// kGlowPeriod. Beats are taken through the saturating conversion.
bool GlowsInBeat(int64_t index, double beat, int64_t step_per_beat);

struct FormationParams {
  float spacing = 0.0f;          // d: distance between neighbouring cubes
  glm::vec3 half_gap{0.0f};      // gx, gy, gz: the halves of an axis part by 4 x this
  float explode_casing = 0.0f;   // c: burst radius is 10 x c
  float explode_main = 0.0f;     // u: 0 closed, 1 burst; also scales the spin
  float glow = 0.0f;             // g: emission of the glowing cubes, times the music value
};

// The 512 matrices and emission colours of the formation, nx outermost, nz innermost.
// glow_source is the music value the glowing cubes follow. A cube with no direction from
// the centre (formation at its default tracks) neither moves out nor spins.
void LayoutFormation(const FormationParams& params, double beat, float glow_source, CubeInstances& out);

struct GreetingsParams {
  float spacing = 2.0f;          // B: cube spacing within a greeting
  float z_offset = 1.0f;         // letter cubes stand this far in front of their block
  float greet_num = 0.0f;        // f: current greeting; its fraction fades the next in
  float protrusion = 1.0f;       // layers in depth, to the nearest whole number
  float greet_spacing = 1.0f;    // S: depth between consecutive greetings
  glm::vec2 explode_centre{0.5f};
  float explode_main = 0.0f;     // burst distance of letter cubes (already x 10)
  float explode_casing = 0.0f;   // burst distance of border cubes (already x 10)
  float glow = 0.0f;             // emission of the current greeting's letters
};

// How many greetings and cubes a frame lays out: those of first to first + 4 that exist.
struct GreetingsPlan {
  int32_t first = 0;           // trunc(f), saturated
  int32_t start = 0;           // the first greeting laid out: first, or 0 when first is negative
  int32_t count = 0;           // greetings laid out from start, 0 to kSimultaneousGreetings
  int32_t layers = 0;          // trunc(protrusion + 0.5), never negative
  int64_t cubes_per_layer = 0; // (rows + 2) x (width + 2) x count
  int64_t cubes = 0;           // cubes_per_layer x layers, saturated at the int64 limit
  bool capped = false;         // layers were dropped to stay within a limit
  bool operator==(const GreetingsPlan&) const = default;
};

// The plan as the tracks ask for it, with no limit applied.
GreetingsPlan PlanGreetings(float greet_num, float protrusion, size_t greeting_count, int max_width,
                            int max_height);
// The plan with as many layers dropped as keep its cubes within max_cubes (none when a
// single layer is already too many).
GreetingsPlan DropLayersOver(GreetingsPlan plan, int64_t max_cubes);

// The greetings list with its cube font and widths.
class Greetings {
 public:
  // Every character must have a glyph in the cube font (a missing one is fatal there).
  Greetings(std::vector<std::string> names, GreetingsLimit limit);

  const std::vector<std::string>& Names() const { return _names; }
  int Width(size_t index) const { return _widths.at(index); }
  int MaxWidth() const { return _max_width; }
  int MaxHeight() const { return _max_height; }
  const CubeFont& Font() const { return _font; }

  const GreetingsLimit& Limit() const { return _limit; }

  // The plan the tracks ask for, before the limit.
  GreetingsPlan Plan(const GreetingsParams& params) const;

  // Lays out the plan's greetings into out: one block of (width + 2) x (rows + 2) x
  // layers cubes per greeting, letters forward; lists resized to the plan's cube count.
  // with_base_colors: the current greeting's letters turn opaque white and every other
  // cube transparent black; without, the base-colour list is left empty and every cube
  // keeps the material's colour. The burst moves the first greeting laid out.
  // When the layer or greeting count differs from the last layout's, the instance lists
  // change size: that is logged, and a count over the limit ends the run or drops layers.
  GreetingsPlan Layout(const GreetingsParams& params, bool with_base_colors, CubeInstances& out);

 private:
  CubeFont _font;
  std::vector<std::string> _names;
  std::vector<int> _widths;
  int _max_width = 0;
  int _max_height = CubeFont::kHeight;
  GreetingsLimit _limit;
  // Layers and greetings of the last change of size. The scene's other layouts may use
  // the same instance lists in between; a change is only one here.
  int32_t _sized_layers = 0;
  int32_t _sized_count = 0;
};

// Writes the instance lists into the node that draws the cubes and its material, all
// lists together, so that colours and matrices never differ in number. An empty base-
// colour list clears the material's.
void ApplyInstances(const CubeInstances& instances, SceneNode& node, Material& material);

}  // namespace CubeFormation
