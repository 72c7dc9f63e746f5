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
        // Odd rings on the axes, even rings on the diagonals, without a branch.
        float odd = float(i & 1);
        vec2 d = unit * (float(i) * mix(0.70710678, 1.0, odd));
        vec2 a = mix(d, vec2(d.x, 0.0), odd);
        vec2 b = mix(vec2(-d.x, d.y), vec2(0.0, d.y), odd);
        sum += texture(Texture, uv + a) + texture(Texture, uv - a) +
               texture(Texture, uv + b) + texture(Texture, uv - b);
    }
    FragColor = sum / float(1 + 4 * rings);
}
