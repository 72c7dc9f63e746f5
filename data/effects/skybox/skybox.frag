#version 420 compatibility
uniform samplerCube SkyMap;
uniform vec3 Color;
in vec3 v_Direction;
out vec4 g_finalColor;

void main() {
  // The sky is magnified on screen: level 0 is the right one, and an explicit level
  // keeps the (costly, here pointless) anisotropic filter out.
  g_finalColor = vec4(textureLod(SkyMap, v_Direction, 0.0).rgb * Color, 1.0);
}
