#version 420
// The unit quad (positions and texture coordinates 0..1) spread over the whole viewport.
layout(location = {VertexAttribPosition}) in vec2 Position;
layout(location = {VertexAttribTexCoord1}) in vec2 TexCoord;
out vec2 v_TexCoord;

void main() {
  v_TexCoord = TexCoord;
  gl_Position = vec4(Position * 2.0 - 1.0, 0.0, 1.0);
}
