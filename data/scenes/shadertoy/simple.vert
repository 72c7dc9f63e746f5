#version 420
// Full-screen quad for the shadertoy-style scenes: the quad's texture coordinates (0..1)
// go through the unit-square projection, so the quad covers the viewport whatever its
// positions are; the fragment shader works from gl_FragCoord and iResolution.
layout(location = {VertexAttribPosition}) in vec2 Position;
layout(location = {VertexAttribTexCoord1}) in vec2 TexCoord1;

uniform mat4 ProjectionMatrix;

out vec2 vTexCoord;

void main() {
  vTexCoord = TexCoord1;
  gl_Position = ProjectionMatrix * vec4(TexCoord1, 0.0, 1.0);
}
