#version 420
// Post-processing pass: the unit-square quad over the whole target, texture coordinates
// 0..1 across the input picture.
layout(location = {VertexAttribPosition}) in vec2 Position;
layout(location = {VertexAttribTexCoord1}) in vec2 TexCoord;

uniform mat4 ProjectionMatrix;

out vec2 uv;

void main()
{
    uv = TexCoord;
    gl_Position = ProjectionMatrix * vec4(Position, 0.0, 1.0);
}
