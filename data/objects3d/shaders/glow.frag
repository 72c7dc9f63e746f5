#version 420
// Glow: the emission picture (u_Texture, with mipmaps) blurred over a disc and added on
// top of the scene. u_GlowSamples taps on a golden-angle spiral, each read from the mip
// level that matches the spacing of the taps around it, weighted by a soft falloff;
// u_GlowScale widens the disc (1 = 2 % of the picture height), u_GlowIntensity scales
// the result.
uniform sampler2D u_Texture;
uniform int u_GlowSamples;
uniform float u_GlowScale;
uniform float u_GlowIntensity;

in vec2 v_TexCoord;
out vec4 g_finalColor;

void main() {
  vec2 size = vec2(textureSize(u_Texture, 0));
  int samples = clamp(u_GlowSamples, 0, 256);
  float radius = max(u_GlowScale, 0.0) * size.y * 0.02;  // pixels
  if (samples == 0 || radius <= 0.0 || u_GlowIntensity <= 0.0) {
    g_finalColor = vec4(0.0);
    return;
  }
  // Most of a frame has no emitter within reach: one read of a mip level whose texels are
  // wider than the disc tells, and the taps are skipped there.
  float coarseLevel = ceil(log2(max(2.0 * radius, 1.0)));
  vec3 coarse = textureLod(u_Texture, v_TexCoord, coarseLevel).rgb;
  if (max(coarse.r, max(coarse.g, coarse.b)) < 1.0 / 1024.0) {
    g_finalColor = vec4(0.0);
    return;
  }
  float spacing = radius / sqrt(float(samples));
  float level = max(log2(spacing), 0.0);
  vec2 reach = radius / size;  // the disc's radius in texture coordinates
  float step = 1.0 / float(samples);
  // Tap i lies at angle i x the golden angle: each direction is the previous one turned by
  // that angle, which spares a sine and a cosine per tap.
  const vec2 turn = vec2(cos(2.3999632), sin(2.3999632));
  vec2 direction = vec2(1.0, 0.0);
  vec3 sum = vec3(0.0);
  float weights = 0.0;
  for (int i = 0; i < samples; ++i) {
    float f = (float(i) + 0.5) * step;  // the tap's squared distance from the centre
    float w = (1.0 - f) * (1.0 - f);
    sum += textureLod(u_Texture, v_TexCoord + direction * (sqrt(f) * reach), level).rgb * w;
    weights += w;
    direction = vec2(direction.x * turn.x - direction.y * turn.y,
                     direction.x * turn.y + direction.y * turn.x);
  }
  g_finalColor = vec4(sum / max(weights, 1e-6) * u_GlowIntensity * 2.0, 1.0);
}
