#version 420
// Letters filled with a material picture: the printed line (premultiplied colour, its
// alpha the coverage) tints the picture, which tiles over the screen in squares of a
// third of its height, so the plates keep their shape at every window size.
uniform sampler2D u_TextSampler;
uniform sampler2D u_MaterialSampler;

in vec2 v_TexCoord;
out vec4 g_finalColor;

void main() {
  vec4 text = texture(u_TextSampler, v_TexCoord);
  if (text.a <= 0.0) discard;
  vec2 size = vec2(textureSize(u_TextSampler, 0));
  vec2 uv = v_TexCoord * vec2(size.x / max(size.y, 1.0), 1.0) * 3.0;
  vec3 material = texture(u_MaterialSampler, uv).rgb;
  // A little of the plain colour keeps dark seams readable.
  g_finalColor = vec4(text.rgb * (0.12 + 1.1 * material), 1.0);
}
