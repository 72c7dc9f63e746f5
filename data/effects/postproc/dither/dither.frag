#version 420
// Ordered dither over blocks: the picture is cut into blocks.x by blocks.y cells, each
// cell takes the colour at its centre, and that colour is reduced to four levels per
// channel against a 4 x 4 Bayer threshold picked by the cell's position. Many blocks
// give a fine dither of the picture, few blocks a coarse mosaic.
uniform sampler2D Texture;
uniform vec2 blocks;

in vec2 uv;
out vec4 FragColor;

const float kBayer[16] = float[16](0.0, 8.0, 2.0, 10.0,
                                   12.0, 4.0, 14.0, 6.0,
                                   3.0, 11.0, 1.0, 9.0,
                                   15.0, 7.0, 13.0, 5.0);
const float kSteps = 3.0;  // levels above black

void main()
{
    vec2 n = max(blocks, vec2(1.0));
    vec2 cell = floor(uv * n);
    vec4 c = texture(Texture, (cell + 0.5) / n);
    ivec2 m = ivec2(mod(cell, 4.0));
    float threshold = (kBayer[m.y * 4 + m.x] + 0.5) / 16.0;
    vec3 q = floor(clamp(c.rgb, 0.0, 1.0) * kSteps + threshold) / kSteps;
    FragColor = vec4(min(q, vec3(1.0)), c.a);
}
