#include "util/color/color.h"

#include <cmath>
#include <initializer_list>

namespace {

float Clamp01(float v) {
  if (std::isnan(v)) return 0.0f;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float HueToChannel(float p, float q, float t) {
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 1.0f / 2.0f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

}  // namespace

glm::vec3 HslToRgb(const glm::vec3& hsl) {
  float h = std::fmod(hsl.x, 1.0f);  // keeps the sign of the hue; fixed up per channel
  if (std::isnan(h)) h = 0.0f;  // NaN or infinite hue
  const float s = Clamp01(hsl.y);
  const float l = Clamp01(hsl.z);
  if (s == 0.0f) return glm::vec3(l);

  const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float p = 2.0f * l - q;

  float tr = h >= -1.0f / 3.0f ? h + 1.0f / 3.0f : h + 4.0f / 3.0f;
  float tg = h >= 0.0f ? h : h + 1.0f;
  // 0.6666666 is one float step below the 2/3 used elsewhere; kept so that colours stay
  // exactly what the productions were tuned with.
  float tb = h >= 1.0f / 3.0f ? h - 1.0f / 3.0f : h + 0.6666666f;
  // Hues between -1 and -2/3 would put blue's position below 0, off the colour wheel;
  // wrapping it gives the colour of the equivalent positive hue.
  for (float* t : {&tr, &tg, &tb}) {
    if (*t > 1.0f) *t -= 1.0f;
    if (*t < 0.0f) *t += 1.0f;
  }
  // l + s - l * s can round a hair above 1; callers rely on 0..1.
  return {Clamp01(HueToChannel(p, q, tr)), Clamp01(HueToChannel(p, q, tg)),
          Clamp01(HueToChannel(p, q, tb))};
}
