#version 420
// Film look: colour saturation, monochrome and three sepia tints, contrast round mid
// grey, brightness, grain that changes with time, and dark alternate scanlines.
uniform sampler2D Texture;
uniform float time;
uniform float Color;            // saturation: 1 keeps the colours, 0 grey
uniform float Monochrome;
uniform float BrownSepia;
uniform float GreenSepia;
uniform float BlueSepia;
uniform float Contrast;         // 1 keeps the contrast
uniform float Brightness;
uniform float FilmgrainAmount;
uniform float ScanlineAmount;

in vec2 uv;
out vec4 FragColor;

// A well-mixed 32-bit hash of three integers.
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
    vec4 src = texture(Texture, uv);
    vec3 c = src.rgb;
    float luma = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(vec3(luma), c, Color);
    c = mix(c, vec3(luma), clamp(Monochrome, 0.0, 1.0));
    c = mix(c, luma * vec3(1.07, 0.74, 0.43), clamp(BrownSepia, 0.0, 1.0));
    c = mix(c, luma * vec3(0.72, 1.05, 0.55), clamp(GreenSepia, 0.0, 1.0));
    c = mix(c, luma * vec3(0.55, 0.80, 1.10), clamp(BlueSepia, 0.0, 1.0));
    c = (c - 0.5) * Contrast + 0.5 + Brightness;

    // A new grain pattern 24 times per beat.
    uint frame = uint(fract(time * 0.01) * 2400.0);
    float grain = float(Hash(uvec3(uvec2(gl_FragCoord.xy), frame)) >> 8u) * (1.0 / 16777216.0);
    c += (grain - 0.5) * FilmgrainAmount;

    // Every other pixel row darkened by the amount.
    float line = 0.5 + 0.5 * sin(gl_FragCoord.y * 3.14159265);
    c *= 1.0 - ScanlineAmount * line;

    FragColor = vec4(clamp(c, 0.0, 1.0), src.a);
}
