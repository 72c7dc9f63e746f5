#version 420
// Full-screen composite over the unit square.
layout(location = {VertexAttribPosition}) in vec2 Position;
layout(location = {VertexAttribTexCoord1}) in vec2 TexCoord;
uniform mat4 ProjectionMatrix;
out vec2 v_TexCoord;

void main() {
  v_TexCoord = TexCoord;
  gl_Position = ProjectionMatrix * vec4(Position, 0.0, 1.0);
}
