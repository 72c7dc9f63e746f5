#version 420
// Prefilter pass: the environment convolved with the GGX lobe of one roughness, taken
// around the view direction (normal = view = reflection). Importance-sampled; each sample
// reads a coarser mip of the source in proportion to the solid angle it stands for, which
// keeps the sample count low without the fireflies of point-sampling a sharp source.
in vec3 direction;

uniform samplerCube environmentMap;
uniform float roughness;
uniform float gamma;

out vec4 fragColor;

const float PI = 3.14159265359;
const uint SAMPLE_COUNT = 64u;

// Van der Corput radical inverse in base 2: the second coordinate of a Hammersley set.
float radicalInverse(uint bits)
{
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return float(bits) * 2.3283064365386963e-10;
}

// A half vector drawn from the GGX distribution of alpha = a, around n.
vec3 sampleGGX(vec2 xi, vec3 n, float a)
{
    float phi = 2.0 * PI * xi.x;
    float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
    float sinTheta = sqrt(max(0.0, 1.0 - cosTheta * cosTheta));
    vec3 h = vec3(cos(phi) * sinTheta, sin(phi) * sinTheta, cosTheta);

    vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(up, n));
    vec3 bitangent = cross(n, tangent);
    return normalize(tangent * h.x + bitangent * h.y + n * h.z);
}

float distributionGGX(float nDotH, float a)
{
    float a2 = a * a;
    float d = nDotH * nDotH * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d);
}

void main()
{
    vec3 n = normalize(direction);
    float r = clamp(roughness, 0.0, 1.0);
    vec3 color;

    if (r <= 0.0) {
        // A mirror: the environment itself.
        color = textureLod(environmentMap, n, 0.0).rgb;
    } else {
        float a = r * r;
        float faceSize = float(textureSize(environmentMap, 0).x);
        float texelSolidAngle = 4.0 * PI / (6.0 * faceSize * faceSize);
        vec3 sum = vec3(0.0);
        float weight = 0.0;
        for (uint i = 0u; i < SAMPLE_COUNT; ++i) {
            vec2 xi = vec2(float(i) / float(SAMPLE_COUNT), radicalInverse(i));
            vec3 h = sampleGGX(xi, n, a);
            vec3 l = normalize(2.0 * dot(n, h) * h - n);
            float nDotL = dot(n, l);
            if (nDotL > 0.0) {
                float nDotH = max(dot(n, h), 0.0);
                // With n = v the pdf of l is D * nDotH / (4 * vDotH) and vDotH = nDotH.
                float pdf = distributionGGX(nDotH, a) * 0.25 + 0.0001;
                float sampleSolidAngle = 1.0 / (float(SAMPLE_COUNT) * pdf + 0.0001);
                float lod = max(0.5 * log2(sampleSolidAngle / texelSolidAngle) + 1.0, 0.0);
                sum += textureLod(environmentMap, l, lod).rgb * nDotL;
                weight += nDotL;
            }
        }
        color = sum / max(weight, 0.0001);
    }
    fragColor = vec4(pow(color, vec3(gamma)), 1.0);
}
