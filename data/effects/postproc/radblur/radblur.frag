#version 420
// Radial blur: eight taps on the line from the texel towards the centre (x, y), the
// last at the fraction `step` of the texel's distance from it, nearer taps weighing
// more; `strength` mixes the blurred picture over the sharp one (0..1). The taps start at
// a small per-pixel offset, which turns the banding of so few taps into fine grain.
uniform sampler2D Texture;
uniform vec4 RadialBlurParams;  // centre x, centre y, step, strength

in vec2 uv;
out vec4 FragColor;

const int kTaps = 8;

void main()
{
    vec2 centre = RadialBlurParams.xy;
    vec2 d = uv - centre;
    vec4 sharp = texture(Texture, uv);
    vec4 sum = sharp;
    float weights = 1.0;
    float jitter = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    for (int i = 1; i < kTaps; ++i) {
        float t = (float(i) - jitter) / float(kTaps - 1);
        float w = 1.0 - 0.5 * t;
        sum += w * texture(Texture, centre + d * mix(1.0, RadialBlurParams.z, t));
        weights += w;
    }
    FragColor = mix(sharp, sum / weights, clamp(RadialBlurParams.w, 0.0, 1.0));
}
