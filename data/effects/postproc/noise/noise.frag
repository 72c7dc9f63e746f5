#version 420
// Television noise: grey static mixed over the picture by Alpha; every change of Time
// gives a new pattern.
uniform sampler2D Texture;
uniform float Alpha;
uniform float Time;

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

void main()
{
    vec4 c = texture(Texture, uv);
    float n = float(Hash(uvec3(uvec2(gl_FragCoord.xy), floatBitsToUint(Time))) >> 8u) *
              (1.0 / 16777216.0);
    FragColor = vec4(mix(c.rgb, vec3(n), clamp(Alpha, 0.0, 1.0)), c.a);
}
