#version 420
// One step of the feedback flame. The alpha channel carries the heat: each texel takes
// the heat found a little below it (offset.y lower, spread sideways by offset.x and
// shaken by the flicker), cools it, and adds fresh heat along the bottom edge from the
// scrolling flame texture. The colour is a ramp of the heat. With image_factor above 0
// the picture on texImage feeds heat too; image_shinethrough lays the picture over the
// flame.
uniform sampler2D texPrevious;  // the last flame picture
uniform sampler2D texImage;     // optional picture
uniform sampler2D texSpark;     // flame texture, repeated
uniform float time;
uniform float image_factor;
uniform float image_shinethrough;
uniform int mode;               // 4: blue-white flame, otherwise orange
uniform vec2 offset;            // sideways spread, rise per step
uniform vec2 flicker;           // sideways and vertical shake
uniform float size;             // how many flame-texture repeats across the picture
uniform float samples_multiplier;  // higher keeps the heat longer

in vec2 uv;
out vec4 FragColor;

void main()
{
    vec2 shake = texture(texSpark, uv * max(size, 0.5) * 0.5 + vec2(0.13, -0.7) * time).rg - 0.5;
    vec2 from = uv - vec2(0.0, offset.y) + shake * 2.0 * flicker;
    float heat = (2.0 * texture(texPrevious, from).a +
                  texture(texPrevious, from + vec2(offset.x, 0.0)).a +
                  texture(texPrevious, from - vec2(offset.x, 0.0)).a) * 0.25;
    heat = heat * (1.0 - 0.01 / max(samples_multiplier, 0.5)) - 0.002;

    float seed = texture(texSpark, vec2(uv.x * max(size, 0.5), uv.y * 0.5 - time * 0.8)).r;
    heat = max(heat, seed * 1.15 * (1.0 - smoothstep(0.0, 0.07, uv.y)));

    // Unit 1 holds whatever the caller left there when the fire has no picture, so it is
    // read only when the picture is asked for.
    vec4 image = (image_factor != 0.0 || image_shinethrough != 0.0) ? texture(texImage, uv)
                                                                   : vec4(0.0);
    heat += dot(image.rgb, vec3(0.3, 0.59, 0.11)) * image_factor * 0.05;
    heat = clamp(heat, 0.0, 1.0);

    vec3 colour = mode == 4
        ? vec3(heat * heat * 1.2, heat * 1.1 * heat, heat * 1.6)
        : vec3(heat * 1.6, heat * heat * 1.3, heat * heat * heat * heat);
    colour = mix(clamp(colour, 0.0, 1.0), image.rgb, clamp(image_shinethrough, 0.0, 1.0) * image.a);
    FragColor = vec4(colour, heat);
}
