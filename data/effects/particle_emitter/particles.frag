#version 420
uniform sampler2D Texture;
in vec2 g_UV;
in float g_Alpha;
out vec4 g_finalColor;

void main() {
  vec4 texel = texture(Texture, g_UV);
  float alpha = texel.a * g_Alpha;
  // The clear corners of the sprite would blend nothing: skip their read-modify-write.
  if (alpha < 1.0 / 512.0) discard;
  g_finalColor = vec4(texel.rgb, alpha);
}
