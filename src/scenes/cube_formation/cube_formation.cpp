/*
 * Computes instance matrices and colours for the cube formation and the greetings blocks from
 * parameter structs and the beat. Nothing reaches the renderer until ApplyInstances copies a
 * finished list into a node and material. LayoutFormation fills a fixed 512-cube list. Greetings
 * pass through PlanGreetings, then DropLayersOver, then Greetings::Layout. Layout sizes the lists
 * by the plan and remembers the last size, so it logs and checks the limit only when that size
 * changes.
 */
#include "scenes/cube_formation/cube_formation.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "objects3d/material.h"
#include "objects3d/scene_data.h"
#include "util/log.h"
#include "util/saturate.h"

namespace CubeFormation {

glm::vec3 DirectionOrZero(glm::vec3 p) {
  const float length = glm::length(p);
  // A failed `length > 0` test catches both zero and NaN, and isfinite catches infinity, so the
  // division below never divides by zero or spreads NaN.
  if (!(length > 0.0f) || !std::isfinite(length)) return glm::vec3(0.0f);
  return p / length;
}

bool GlowsInBeat(int64_t index, double beat, int64_t step_per_beat) {
  // Beats stay far below where the product could overflow; the clamp keeps NaN and
  // absurd clocks from getting there.
  const int64_t whole = SaturatingClamp<int64_t>(beat, -(int64_t{1} << 40), int64_t{1} << 40);
  // With step 3 at whole beat 2, index 9 gives 6 + 9 = 15 and glows, as does index 24 (30). At
  // beat 3, indices 6, 21 and so on glow instead. A remainder of zero also tests correctly for
  // negative sums.
  return (step_per_beat * whole + index) % kGlowPeriod == 0;
}

void LayoutFormation(const FormationParams& params, double beat, float glow_source, CubeInstances& out) {
  out.matrices.resize(kFormationCubes);
  out.emission.resize(kFormationCubes);
  out.base_colors.clear();
  const float d = params.spacing;
  // Half of seven spacings: subtracting it centres indices 0 to 7 on the origin, so that the burst
  // directions point out from the middle.
  const float a = 3.5f * d;
  const glm::vec3 g = 2.0f * params.half_gap;
  const float u = params.explode_main;
  const float burst = 10.0f * params.explode_casing;
  const float glow = params.glow * glow_source;
  // With d = 2 and half_gap.x = 0.5 (gap 1), n = 3 lies at 6 - 1 - 7 = -2 and n = 4 at 8 + 1 - 7 =
  // 2. The middle pair stands 4 apart instead of 2, which is 4 x half_gap more.
  auto coord = [d, a](int n, float gap) { return static_cast<float>(n) * d + (n >= kSide / 2 ? gap : -gap) - a; };
  int k = 0;
  for (int nx = 0; nx < kSide; ++nx) {
    for (int ny = 0; ny < kSide; ++ny) {
      for (int nz = 0; nz < kSide; ++nz, ++k) {
        const glm::vec3 p(coord(nx, g.x), coord(ny, g.y), coord(nz, g.z));
        const glm::vec3 dir = DirectionOrZero(p);
        // u blends each cube from its grid place (u = 0) to a point on a sphere of radius 10 x
        // explode_casing along its own direction (u = 1).
        const glm::vec3 pos = (1.0f - u) * p + u * burst * dir;
        const float e = GlowsInBeat(k, beat, kFormationGlowStep) ? glow : 0.0f;
        out.emission[k] = glm::vec3(e);
        glm::mat4 m = glm::translate(glm::mat4(1.0f), pos);
        // Each cube spins about its own direction from the centre, by its own amount.
        const float spin = u * 0.17453292f * (45.1f * std::sin(static_cast<float>(k)) + 1.0f);
        // An all-zero axis cannot be normalised for the rotation, so the centre-less cube and a
        // zero spin keep the bare translation.
        if (dir != glm::vec3(0.0f) && spin != 0.0f) m = glm::rotate(m, spin, dir);
        out.matrices[k] = m;
      }
    }
  }
}

GreetingsPlan PlanGreetings(float greet_num, float protrusion, size_t greeting_count, int max_width,
                            int max_height) {
  GreetingsPlan plan;
  plan.first = SaturatingCast<int32_t>(greet_num);
  const int64_t total = static_cast<int64_t>(std::min<size_t>(greeting_count, INT32_MAX));
  plan.start = std::max(plan.first, 0);
  // With 16 names and f = 13.4, first is 13, end is min(16, 18) = 16 and count is 3. With f = -2,
  // start is 0, end is 3 and count is 3.
  const int64_t end = std::min<int64_t>(total, int64_t{plan.first} + kSimultaneousGreetings);
  plan.count = static_cast<int32_t>(std::clamp<int64_t>(end - plan.start, 0, kSimultaneousGreetings));
  // Rounds non-negative protrusions to the nearest layer (1.5 gives 2). Negative tracks give zero
  // layers.
  plan.layers = std::max(SaturatingCast<int32_t>(protrusion + 0.5f), 0);
  // The + 2 is the one-cube border the layout puts around every side of a greeting's width and
  // height.
  plan.cubes_per_layer =
      (int64_t{std::max(max_height, 0)} + 2) * (int64_t{std::max(max_width, 0)} + 2) * plan.count;
  // A protrusion track can ask for two billion layers: the product saturates rather than
  // wrapping into a count that looks harmless.
  if (plan.cubes_per_layer > 0 && plan.layers > INT64_MAX / plan.cubes_per_layer) {
    plan.cubes = INT64_MAX;
  } else {
    plan.cubes = plan.cubes_per_layer * plan.layers;
  }
  return plan;
}

GreetingsPlan DropLayersOver(GreetingsPlan plan, int64_t max_cubes) {
  if (plan.cubes <= max_cubes) return plan;
  // Integer division keeps whole layers only. A limit of 1000 with 300 cubes per layer gives 3
  // layers and 900 cubes, and a limit below 300 gives none.
  plan.layers = static_cast<int32_t>(std::max<int64_t>(max_cubes, 0) / plan.cubes_per_layer);
  plan.cubes = plan.cubes_per_layer * plan.layers;
  plan.capped = true;
  return plan;
}

Greetings::Greetings(std::vector<std::string> names, GreetingsLimit limit)
    : _names(std::move(names)), _limit(limit) {
  for (const std::string& name : _names) {
    _widths.push_back(_font.TextWidth(name));
    _max_width = std::max(_max_width, _widths.back());
  }
  // Rows never fall below the cube font's height.
  _max_height = std::max(CubeFont::kHeight, _max_height);
}

GreetingsPlan Greetings::Plan(const GreetingsParams& params) const {
  return PlanGreetings(params.greet_num, params.protrusion, _names.size(), _max_width, _max_height);
}

GreetingsPlan Greetings::Layout(const GreetingsParams& params, bool with_base_colors, CubeInstances& out) {
  const GreetingsPlan asked = Plan(params);
  // The limit check and the log run only when the layer or greeting count changes, not on every
  // frame.
  const bool resized = asked.layers != _sized_layers || asked.count != _sized_count;
  if (resized) {
    LogVerbose("Num greetz cubes: {}", asked.cubes);
    // With kEndRun, a plan over the limit stops the program here, so DropLayersOver below changes
    // nothing for such a plan. With kDropLayers the run goes on.
    if (asked.cubes > _limit.max_cubes && _limit.over == OverLimit::kEndRun) {
      OX_EXITF("Invalid number of greetz cubes: {}\nactual_simul_greetz {}\n_greetz.size() {}\ngreetNumInt {}\n"
               "_simultaneous_greetz {}",
               asked.cubes, asked.count, _names.size(), asked.first, kSimultaneousGreetings);
    }
    _sized_layers = asked.layers;
    _sized_count = asked.count;
  }
  const GreetingsPlan plan = DropLayersOver(asked, _limit.max_cubes);
  if (resized && plan.capped) LogVerbose("  held to {} layers of greetings cubes", plan.layers);
  const size_t cubes = static_cast<size_t>(plan.cubes);
  out.matrices.resize(cubes);
  out.emission.resize(cubes);
  out.base_colors.resize(with_base_colors ? cubes : 0);
  const float b = params.spacing;
  const float f = params.greet_num;
  const float hw = static_cast<float>(_max_width) * b * 0.5f;
  const float hh = 0.5f * static_cast<float>(_max_height) * b;
  size_t e = 0;
  const int64_t end = int64_t{plan.start} + plan.count;
  for (int64_t n = plan.start; n < end; ++n) {
    const std::string& text = _names[static_cast<size_t>(n)];
    const float i = static_cast<float>(n);
    const bool burst = n == plan.start;
    // Integer halving centres narrower names: a width of 5 in a maximum of 9 shifts glyph lookups
    // by -2.
    const int shift = -((_max_width - _widths[static_cast<size_t>(n)]) / 2);  // centres the text
    // At f = 3.4, greeting 3 is current, greeting 4 has fade 0.4 and glows faintly, and greeting 5
    // has -0.6 and stays dark.
    const float fade = f - i + 1.0f;
    const bool current = i <= f && f < i + 1.0f;
    for (int r = -1; r <= _max_height; ++r) {
      for (int j = -1; j <= _max_width; ++j) {
        const bool lit = _font.IsLit(text, j + shift, r);
        // e walks the lists in the order greeting, row, column, layer. The loop bounds multiply
        // out to exactly plan.cubes, so every slot is written once.
        for (int a = 0; a < plan.layers; ++a, ++e) {
          glm::vec3 emission(0.0f);
          glm::vec4 base(0.0f);
          glm::vec3 p(static_cast<float>(j) * b - hw, static_cast<float>(r) * b - hh,
                      static_cast<float>(a) * b - i * params.greet_spacing);
          if (lit) {
            // Lit cubes move toward negative z by z_offset, so letters stand out of their block.
            p.z -= params.z_offset;
            if (current) {
              emission = glm::vec3(params.glow);
              base = glm::vec4(1.0f);
            } else if (fade > 0.0f) {
              emission = glm::vec3(fade);
            }
          }
          if (burst) {
            // The burst centre sits in the greeting's own depth plane, so its cubes spread out
            // from that point across the block.
            const glm::vec3 from(params.explode_centre, -i * params.greet_spacing);
            p += DirectionOrZero(p - from) * (lit ? params.explode_main : params.explode_casing);
          }
          out.matrices[e] = glm::translate(glm::mat4(1.0f), p);
          out.emission[e] = emission;
          if (with_base_colors) out.base_colors[e] = base;
        }
      }
    }
  }
  return plan;
}

// Plain vector assignments; all three lists are replaced together.
void ApplyInstances(const CubeInstances& instances, SceneNode& node, Material& material) {
  node.matrices = instances.matrices;
  material.instance_emission_colors = instances.emission;
  material.instance_base_colors = instances.base_colors;
}

}  // namespace CubeFormation
