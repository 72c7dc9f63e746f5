#version 420
uniform sampler2D Texture;
in vec2 g_UV;
in float g_Alpha;
out vec4 g_finalColor;

void main() {
  vec4 texel = texture(Texture, g_UV);
  g_finalColor = vec4(texel.rgb, texel.a * g_Alpha);
}
