#version 420
// ASCII screen: a quad over the unit square, its texture coordinates running 0..1 across
// the 640 x 600 picture.
layout(location = {VertexAttribPosition}) in vec2 Position;
layout(location = {VertexAttribTexCoord1}) in vec2 TexCoord;

uniform mat4 ProjectionMatrix;

out vec2 ScreenCoord;

void main()
{
    ScreenCoord = TexCoord;
    gl_Position = ProjectionMatrix * vec4(Position, 0.0, 1.0);
}
