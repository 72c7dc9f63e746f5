#version 420
// Worn video tape: rows wobble sideways, red and blue slip apart, a little snow, and with
// BandOn a band of torn picture rolls down the screen. Alpha scales all of it (0 leaves
// the picture as it is); iTime drives the motion.
uniform sampler2D Texture;
uniform float Alpha;
uniform float iTime;
uniform float BandOn;

in vec2 uv;
out vec4 FragColor;

uint Hash(uvec3 v)
{
    v = v * 1664525u + 1013904223u;
    v.x += v.y * v.z; v.y += v.z * v.x; v.z += v.x * v.y;
    v ^= v >> 16u;
    v.x += v.y * v.z; v.y += v.z * v.x; v.z += v.x * v.y;
    return v.x ^ v.y ^ v.z;
}

float Random(uvec3 v) { return float(Hash(v) >> 8u) * (1.0 / 16777216.0); }

void main()
{
    float amount = clamp(Alpha, 0.0, 1.0);
    vec2 size = vec2(textureSize(Texture, 0));
    uint frame = uint(floor(iTime * 30.0));
    uint row = uint(uv.y * size.y) >> 1u;

    float shift = sin(uv.y * 37.0 + iTime * 4.0) * 0.0015 +
                  (Random(uvec3(row, frame, 1u)) - 0.5) * 0.0025;

    // The band: 12 % of the height, moving down once every seven seconds of iTime.
    float centre = 1.0 - fract(iTime / 7.0);
    float dy = abs(uv.y - centre);
    dy = min(dy, 1.0 - dy);
    float band = clamp(BandOn, 0.0, 1.0) * smoothstep(0.06, 0.0, dy);
    shift += band * (Random(uvec3(row, frame, 2u)) - 0.3) * 0.03;

    vec2 q = uv + vec2(shift * amount, 0.0);
    vec2 slip = vec2(0.0025 * amount, 0.0);
    vec3 c = vec3(texture(Texture, q + slip).r,
                  texture(Texture, q).g,
                  texture(Texture, q - slip).b);
    float alpha = texture(Texture, q).a;

    float snow = Random(uvec3(uvec2(gl_FragCoord.xy), frame));
    c += (snow - 0.5) * 0.08 * amount + band * snow * 0.35 * amount;
    c *= 1.0 - 0.12 * amount * step(0.5, fract(gl_FragCoord.y * 0.5));
    FragColor = vec4(clamp(c, 0.0, 1.0), alpha);
}
