#version 420 compatibility
// Sky box: the fixed-function matrices place the box; the corner is the look-up
// direction into the cube map.
out vec3 v_Direction;

void main() {
  v_Direction = gl_MultiTexCoord0.xyz;
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
