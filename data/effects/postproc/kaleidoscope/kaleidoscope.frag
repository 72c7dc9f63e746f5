#version 420
// Kaleidoscope: the picture round its centre is cut into Divisions wedges; each wedge
// shows the first wedge's mirrored half, turned by Rotation (radians). Samples that
// land outside the picture are mirrored back into it.
uniform sampler2D Texture;
uniform float Rotation;
uniform float Divisions;

in vec2 uv;
out vec4 FragColor;

void main()
{
    vec2 size = vec2(textureSize(Texture, 0));
    float aspect = size.x / max(size.y, 1.0);
    vec2 p = (uv - 0.5) * vec2(aspect, 1.0);
    float r = length(p);
    float wedge = 6.28318531 / max(Divisions, 1.0);
    float a = mod(atan(p.y, p.x), wedge);
    a = min(a, wedge - a) + Rotation;
    vec2 q = r * vec2(cos(a), sin(a)) / vec2(aspect, 1.0) + 0.5;
    q = 1.0 - abs(1.0 - mod(q, 2.0));
    FragColor = texture(Texture, q);
}
