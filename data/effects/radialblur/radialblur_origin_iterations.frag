#version 420
// Rays from an origin with a chosen tap count: RadialBlurParams.w taps (1 to 128) evenly
// spaced on the line from the texel towards the origin, the farthest at the fraction
// `step` of the texel's distance from it, fading with distance; more taps give smoother
// rays at a higher cost. The mean, times color, is added to the target by the caller's
// additive blend.
uniform sampler2D Texture;
uniform vec4 RadialBlurParams;  // origin x, origin y, step, iterations
uniform vec4 color;

in vec2 uv;
out vec4 FragColor;

void main()
{
    vec2 origin = RadialBlurParams.xy;
    vec2 d = uv - origin;
    int taps = int(clamp(RadialBlurParams.w, 1.0, 128.0));
    float last = float(max(taps - 1, 1));
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = 0; i < taps; ++i) {
        float t = float(i) / last;
        float w = 1.0 - 0.75 * t;
        sum += w * texture(Texture, origin + d * mix(1.0, RadialBlurParams.z, t));
        weights += w;
    }
    FragColor = sum / weights * color;
}
