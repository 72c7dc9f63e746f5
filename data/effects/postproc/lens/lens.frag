#version 420
// Lens flare over the picture: a sun at u_SunPos (picture coordinates, 0..1) with a glow,
// a row of ghosts on the line from the sun through the centre, and a horizontal
// anamorphic streak. Everything is worked out from distances, so the pass reads the
// picture once.
uniform sampler2D Texture;
uniform vec3 u_SunColor;
uniform vec2 u_SunPos;
uniform float u_Intensity;        // scales the whole flare
uniform float u_SunSize;          // scales the sun and its glow
uniform float u_FlareStrength;    // scales the ghosts
uniform float u_AnFlareIntensity; // scales the streak
uniform float u_AnFlareStretch;   // the streak's horizontal reach
uniform float u_AnFlareBrightness;// the streak's white core
uniform float u_Aspect;           // render width / height

in vec2 uv;
out vec4 FragColor;

// A soft disc with a brighter rim, 1 inside fading to 0 at the radius.
float Ghost(vec2 p, vec2 centre, float radius)
{
    float d = length(p - centre) / radius;
    return (1.0 - smoothstep(0.7, 1.0, d)) * (0.35 + 0.65 * smoothstep(0.3, 0.95, d));
}

void main()
{
    vec4 picture = texture(Texture, uv);
    vec2 shape = vec2(u_Aspect, 1.0);
    vec2 p = (uv - 0.5) * shape;
    vec2 sun = (u_SunPos - 0.5) * shape;
    vec2 d = p - sun;

    float size = 0.04 * max(u_SunSize, 0.0);
    float r2 = dot(d, d);
    float core = size * size / (r2 + size * size * 0.05);
    float glow = 0.25 * exp(-sqrt(r2) / max(size * 4.0, 1e-4));
    vec3 flare = u_SunColor * (min(core, 8.0) * 0.12 + glow);

    // Ghosts at fixed fractions of the way from the sun through the centre and beyond.
    vec3 ghosts = vec3(0.0);
    ghosts += vec3(0.9, 0.6, 0.3) * 0.20 * Ghost(p, sun * -0.35, 0.05);
    ghosts += vec3(0.4, 0.9, 0.5) * 0.12 * Ghost(p, sun * -0.75, 0.09);
    ghosts += vec3(0.5, 0.6, 1.0) * 0.10 * Ghost(p, sun * -1.30, 0.16);
    ghosts += vec3(1.0, 0.5, 0.8) * 0.15 * Ghost(p, sun * 0.45, 0.03);
    ghosts += vec3(0.6, 0.8, 1.0) * 0.08 * Ghost(p, sun * -2.10, 0.24);
    flare += ghosts * u_SunColor * u_FlareStrength;

    // The streak: thin vertically, long sideways, bluish with a white core.
    float reach = 0.6 * max(u_AnFlareStretch, 1e-3);
    float streak = exp(-abs(d.y) * 110.0) * exp(-abs(d.x) / reach);
    vec3 streakColor = vec3(0.35, 0.55, 1.0) + u_AnFlareBrightness * 0.8 * exp(-abs(d.y) * 500.0);
    flare += streakColor * streak * 0.7 * u_AnFlareIntensity;

    FragColor = vec4(picture.rgb + flare * u_Intensity, picture.a);
}
