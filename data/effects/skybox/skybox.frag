#version 420 compatibility
uniform samplerCube SkyMap;
uniform vec3 Color;
in vec3 v_Direction;
out vec4 g_finalColor;

void main() {
  g_finalColor = vec4(texture(SkyMap, v_Direction).rgb * Color, 1.0);
}
