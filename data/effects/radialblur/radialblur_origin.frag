#version 420
// Rays from an origin: ten taps on the line from the texel towards the origin, the
// farthest at the fraction `step` of the texel's distance from it, fading with distance;
// the mean, times color, is added to the target by the caller's additive blend. A small
// per-pixel offset of the taps turns the banding of a fixed tap count into fine grain.
uniform sampler2D Texture;
uniform vec4 RadialBlurParams;  // origin x, origin y, step, iterations (not used here)
uniform vec4 color;

in vec2 uv;
out vec4 FragColor;

const int kTaps = 10;

void main()
{
    vec2 origin = RadialBlurParams.xy;
    vec2 d = uv - origin;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    float jitter = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    for (int i = 0; i < kTaps; ++i) {
        float t = (float(i) + jitter) / float(kTaps);
        float w = 1.0 - 0.75 * t;
        sum += w * texture(Texture, origin + d * mix(1.0, RadialBlurParams.z, t));
        weights += w;
    }
    FragColor = sum / weights * color;
}
