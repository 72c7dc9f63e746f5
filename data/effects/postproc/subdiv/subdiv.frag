#version 420
// Subdivision: the picture repeated N.x by N.y times, the tiles shifted by Off (in tile
// widths) and the whole grid turned by Rot (radians) round RotOff.
uniform sampler2D Texture;
uniform vec2 N;
uniform vec2 Off;
uniform float Rot;
uniform vec2 RotOff;

in vec2 uv;
out vec4 FragColor;

void main()
{
    vec2 size = vec2(textureSize(Texture, 0));
    vec2 shape = vec2(size.x / max(size.y, 1.0), 1.0);
    float c = cos(Rot), s = sin(Rot);
    vec2 p = (uv - RotOff) * shape;
    p = vec2(c * p.x - s * p.y, s * p.x + c * p.y) / shape + RotOff;
    FragColor = texture(Texture, fract(p * N + Off));
}
