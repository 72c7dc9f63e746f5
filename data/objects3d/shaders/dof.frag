#version 420
// Depth of field: the sharp picture (tex_sharp, with mipmaps) is blurred by how far each
// pixel's depth (tex_depth) lies outside the focus range. Depths are linear distances
// scaled to 0 at zNear and 1 at zFar; focus_point is the sharpest depth, focus_range the
// half-width that stays sharp, focus_falloff the depth over which the blur reaches its
// full size of focus_scale % of the picture height. focus_debug above 0.5 tints the
// blurred parts red. Pixels in focus skip the taps.
uniform sampler2D tex_sharp;
uniform sampler2D tex_depth;
uniform float focus_point;
uniform float focus_range;
uniform float focus_falloff;
uniform float focus_debug;
uniform int focus_samples;
uniform float focus_scale;
uniform float zNear;
uniform float zFar;

in vec2 v_TexCoord;
out vec4 g_finalColor;

float linearDepth01(vec2 uv) {
  float d = texture(tex_depth, uv).r * 2.0 - 1.0;
  float linear = 2.0 * zNear * zFar / (zFar + zNear - d * (zFar - zNear));
  return clamp((linear - zNear) / max(zFar - zNear, 1e-6), 0.0, 1.0);
}

float blurAmount(float depth) {
  float outside = abs(depth - focus_point) - focus_range;
  return clamp(outside / max(focus_falloff, 1e-6), 0.0, 1.0);
}

void main() {
  vec2 size = vec2(textureSize(tex_sharp, 0));
  float amount = blurAmount(linearDepth01(v_TexCoord));
  int samples = clamp(focus_samples, 0, 256);
  float radius = amount * max(focus_scale, 0.0) * size.y * 0.01;
  vec3 color;
  if (samples == 0 || radius < 0.5) {
    color = textureLod(tex_sharp, v_TexCoord, 0.0).rgb;
  } else {
    // A small disc needs few taps: about one per four square pixels, read from the mip
    // level that matches their spacing, up to focus_samples.
    samples = min(samples, max(8, int(radius * radius * 0.25)));
    float level = max(log2(radius / sqrt(float(samples))) + 0.5, 0.0);
    vec2 texel = 1.0 / size;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < samples; ++i) {
      float r = sqrt((float(i) + 0.5) / float(samples));
      float a = float(i) * 2.3999632;
      sum += textureLod(tex_sharp, v_TexCoord + vec2(cos(a), sin(a)) * r * radius * texel, level).rgb;
    }
    color = sum / float(samples);
  }
  if (focus_debug > 0.5) color = mix(color, vec3(1.0, 0.0, 0.0), amount * 0.5);
  g_finalColor = vec4(color, 1.0);
}
