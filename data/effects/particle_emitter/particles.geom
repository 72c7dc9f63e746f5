#version 420
// Each particle becomes a camera-facing quad, turned by its spin, growing as it ages and
// fading in at the source and out towards the target. Particles still waiting at the
// source (life 1) are not drawn.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 ProjectionMatrix;
uniform float Size;
uniform float GlobalAlpha;

in vec2 v_SpinLife[];
out vec2 g_UV;
out float g_Alpha;

void main() {
  float life = v_SpinLife[0].y;
  float alpha = GlobalAlpha * smoothstep(0.0, 0.08, life) * (1.0 - life);
  // The fragment stage drops what would add less than half a step of an 8-bit channel
  // (texel alpha x this alpha below 1/512): a sprite below that even where its texture is
  // opaque draws nothing. The margin covers the rounding of the interpolated alpha.
  if (alpha * 1.0001 < 1.0 / 512.0) return;
  float half_size = Size * (0.35 + 0.65 * life) * 0.5;
  float s = sin(v_SpinLife[0].x);
  float c = cos(v_SpinLife[0].x);
  vec4 centre = gl_in[0].gl_Position;
  const vec2 corners[4] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
  for (int k = 0; k < 4; ++k) {
    vec2 q = corners[k];
    vec2 r = vec2(c * q.x - s * q.y, s * q.x + c * q.y) * half_size;
    gl_Position = ProjectionMatrix * (centre + vec4(r, 0.0, 0.0));
    g_UV = q * 0.5 + 0.5;
    g_Alpha = alpha;
    EmitVertex();
  }
  EndPrimitive();
}
