/*
 * Keeps one ring of loudness samples per ribbon and turns a ring into a triangle strip. Advance
 * moves the last sample beat toward the current beat one sample step at a time, asking the sampler
 * for every ribbon's value at each step and writing all rings at the same slot, so the rings share
 * write_position and last_sample_beat. BuildRibbonStrip reads one ring from the slot after that
 * write position and lays its values round a circle.
 */
#include "scenes/gh22planetribbons/ribbon_history.h"

#include <algorithm>
#include <cmath>

namespace {

// Remainder that is never negative for a positive m, e.g. Mod(-1, 5) is 4, so sums such as start -
// k - 1 still land in the ring.
int64_t Mod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void RibbonHistory::Resize(int32_t ribbons, int32_t samples) {
  rings.resize(static_cast<size_t>(std::max(ribbons, 0)));
  for (auto& ring : rings) ring.resize(static_cast<size_t>(std::max(samples, 0)), 0.0f);
}

void RibbonHistory::Advance(float now, const RibbonSampler& sample) {
  const int32_t s = samples();
  if (s < 1) return;
  const float step = sample_step;
  const float window = static_cast<float>(s) * step;
  float d = last_sample_beat;
  int64_t n = write_position;
  std::vector<float> values;
  const auto store = [&](float beat) {
    // Zeroed before each call so ribbons the sampler leaves out read 0.
    values.assign(rings.size(), 0.0f);
    sample(beat, values);
    const size_t slot = static_cast<size_t>(Mod(n + 1, s));
    for (size_t r = 0; r < rings.size(); ++r) rings[r][slot] = r < values.size() ? values[r] : 0.0f;
  };

  if (now < d) {
    // A rewind of more than a ring's length restarts one step above now, so the loop below takes a
    // single sample.
    if (d - now > window) d = now + step;
    // At most one ring's worth of steps; a beat so large that a step no longer moves it
    // ends the walk instead of spinning.
    for (int32_t i = 0; d > now && i <= s; ++i) {
      const float next = d - step;
      if (!(next < d)) {
        d = now;
        break;
      }
      d = next;
      n = n == 0 ? s - 1 : n - 1;
      // Each backward step writes the sample taken one window before the new last beat.
      store(d - window);
    }
  } else {
    for (int32_t i = 0; step < now - d && i <= s; ++i) {
      // Gaps up to a window go one step at a time and longer ones jump straight to now; e.g. step
      // 0.01, last beat 1.0 and now 1.035 give samples at about 1.01, 1.02 and 1.03, and the 0.005
      // left over waits for the next call.
      const float e = (now - d > window) ? now : d + step;
      if (!(e > d)) {
        d = now;
        break;
      }
      d = e;
      ++n;
      store(e);
    }
  }
  last_sample_beat = d;
  write_position = n;
}

float RibbonLevel(const std::vector<float>& track_values, const std::vector<int32_t>& positions) {
  float level = 0.0f;
  for (const int32_t p : positions) {
    if (p >= 0 && static_cast<size_t>(p) < track_values.size()) level = std::max(level, track_values[p]);
  }
  return level;
}

void BuildRibbonStrip(const std::vector<float>& ring, int64_t write_position, int32_t g,
                      const RibbonLayout& layout, float beat, RibbonStrip& out) {
  out.positions.clear();
  out.normals.clear();
  out.texcoords.clear();
  out.colors.clear();
  const int64_t s = static_cast<int64_t>(ring.size());
  // Width from ribbon 0's inner edge to the last ribbon's outer edge: with the defaults 6 x 0.2 +
  // 0.05 = 1.25, so ribbon 0 gets u from 0 to 0.04 and ribbon 6 from 0.96 to 1.
  const float total = static_cast<float>(layout.ribbon_count - 1) * layout.spacing + layout.ribbon_width;
  if (s < 1 || !(std::fabs(total) > 0.0f) || !std::isfinite(total)) return;

  const float two_pi = 6.2831853f;
  // Slightly more than a turn over s, so the last pair stops just short of closing the circle.
  const float w = two_pi / (static_cast<float>(s) - 0.001f);
  const float r0 = layout.inner_radius + static_cast<float>(g) * layout.spacing;
  const float r1 = r0 + layout.ribbon_width;
  const float s0 = static_cast<float>(g) * layout.spacing / total;
  const float s1 = (static_cast<float>(g) * layout.spacing + layout.ribbon_width) / total;
  const int64_t start = Mod(write_position + 1, s);
  // Starting at write_position/s of a turn puts slot k near angle 2π(k−1)/s plus the offset,
  // whatever the write position.
  float a = static_cast<float>(write_position) / static_cast<float>(s) * two_pi + layout.angle_offset;

  out.positions.reserve(static_cast<size_t>(s) * 6);
  out.normals.reserve(static_cast<size_t>(s) * 6);
  out.texcoords.reserve(static_cast<size_t>(s) * 4);
  out.colors.reserve(static_cast<size_t>(s) * 8);
  for (int64_t j = 0; j < s; ++j) {
    const int64_t k = Mod(start + j, s);
    const int64_t m = Mod(start - k - 1, s);
    const float age = static_cast<float>(m) / static_cast<float>(s);
    // Age falls from (s−1)/s at the first pair to 0 at the last; for s = 100 alpha starts near
    // 0.08 and passes 0.99 by half way.
    const float alpha = 1.0f - std::pow(age, 8.0f);
    const float y = layout.height_scale * ring[static_cast<size_t>(k)];
    const float t = a * 50.0f - beat * 0.5f;
    const float sa = std::sin(a), ca = std::cos(a);
    for (const auto& [radius, u] : {std::pair{r0, s0}, std::pair{r1, s1}}) {
      out.positions.insert(out.positions.end(), {sa * radius, y, ca * radius});
      out.normals.insert(out.normals.end(), {0.0f, 1.0f, 0.0f});
      out.texcoords.insert(out.texcoords.end(), {u, t});
      out.colors.insert(out.colors.end(), {1.0f, 1.0f, 1.0f, alpha});
    }
    a += w;
  }
}
