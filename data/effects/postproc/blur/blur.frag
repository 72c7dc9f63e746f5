#version 420
// Ring blur: the centre texel plus Iterations rings of four taps, ring i at i x Scale of
// the picture's height away, alternately on the axes and on the diagonals so that the
// taps spread round the centre. 4 x Iterations + 1 taps; the count is capped at 16 rings.
uniform sampler2D Texture;
uniform float Scale;
uniform float Iterations;

in vec2 uv;
out vec4 FragColor;

void main()
{
    vec2 size = vec2(textureSize(Texture, 0));
    vec2 unit = vec2(Scale * size.y / max(size.x, 1.0), Scale);
    int rings = int(clamp(Iterations, 0.0, 16.0));
    vec4 sum = texture(Texture, uv);
    for (int i = 1; i <= rings; ++i) {
        vec2 d = unit * float(i);
        if ((i & 1) == 1) {
            sum += texture(Texture, uv + vec2(d.x, 0.0));
            sum += texture(Texture, uv - vec2(d.x, 0.0));
            sum += texture(Texture, uv + vec2(0.0, d.y));
            sum += texture(Texture, uv - vec2(0.0, d.y));
        } else {
            d *= 0.70710678;
            sum += texture(Texture, uv + d);
            sum += texture(Texture, uv - d);
            sum += texture(Texture, uv + vec2(d.x, -d.y));
            sum += texture(Texture, uv + vec2(-d.x, d.y));
        }
    }
    FragColor = sum / float(1 + 4 * rings);
}
