#version 420
// A tunnel of glowing rings flying toward the viewer. Each ring is the outline of a shape
// blended between two of circle, square, diamond and star; its size falls off with depth,
// its angle runs from iRotate.x (near) to iRotate.y (far) plus a spiral twist, and its
// colour runs from iColStart (near) to iColEnd (far). iTime moves the rings one spacing
// per unit. The loop is capped so that llvmpipe keeps up at full screen.
in vec2 vTexCoord;
out vec4 FragColor;

uniform vec2 iResolution;
uniform float iTime;
uniform float iNumRings;
uniform vec4 iSpirality;     // x: linear twist, y: wobble, z: quadratic twist, w: overall
uniform float iRingStrength; // sharpness of each ring's line
uniform float iGlowStrength; // halo around each ring
uniform vec3 iShapes;        // shape a, shape b, mix of the two
uniform vec3 iColStart;
uniform vec3 iColEnd;
uniform float iColMix;       // exponent of the near-to-far colour ramp
uniform float iRingRadius;
uniform float iRingDistance;
uniform vec2 iOffset;
uniform vec2 iScale;
uniform vec2 iRotate;        // radians, near and far

const int kMaxRings = 16;
const float kTau = 6.2831853;

// 0 circle, 1 square, 2 diamond; fractional shapes blend their neighbours.
float ShapeMetric(vec2 p, float shape) {
  float s = clamp(shape, 0.0, 2.0);
  vec2 a = abs(p);
  float square = max(a.x, a.y);
  float other = s < 1.0 ? length(p) : (a.x + a.y) * 0.70710678;
  return mix(other, square, s < 1.0 ? s : 2.0 - s);
}

void main() {
  vec2 res = max(iResolution, vec2(1.0));
  vec2 p = (gl_FragCoord.xy - 0.5 * res) * (2.0 / res.y);
  vec2 scale = mix(vec2(-1.0), vec2(1.0), step(vec2(0.0), iScale)) * max(abs(iScale), vec2(1e-4));
  p = (p - iOffset) / scale;

  float n = clamp(iNumRings, 0.0, float(kMaxRings));
  float travel = fract(iTime);
  float spacing = max(iRingDistance, 0.01);
  float sharp = max(iRingStrength, 0.0) * 20.0;
  float ramp = max(iColMix, 0.001);
  float shape = mix(iShapes.x, iShapes.y, clamp(iShapes.z, 0.0, 1.0));
  // The far end of the tunnel swings round the axis as time goes on.
  vec2 swing = 0.25 * iSpirality.w * vec2(cos(iTime * 2.0), sin(iTime * 2.0));
  float wobble = iSpirality.y * 0.5 * sin(iTime * kTau);

  vec3 colour = vec3(0.0);
  for (int k = 0; k < kMaxRings; ++k) {
    float fk = float(k);
    if (fk >= n) break;
    float slot = fk + 1.0 - travel;           // 0 at the viewer, n at the far end
    float t = clamp(slot / max(n, 1.0), 0.0, 1.0);
    float z = max(slot * spacing, 0.05);
    float angle = mix(iRotate.x, iRotate.y, t) +
                  iSpirality.w * (iSpirality.x * t + iSpirality.z * t * t + wobble * t) * kTau;
    float c = cos(angle), s = sin(angle);
    vec2 q = p - swing * t * t;
    q = vec2(c * q.x + s * q.y, c * q.y - s * q.x);
    float d = abs(ShapeMetric(q, shape) - iRingRadius / z);
    float line = exp(-d * sharp);
    float glow = iGlowStrength / (d + 0.02);
    // Rings fade in at the far end (the last one by its fraction) and out as they pass.
    float fade = clamp(n - fk, 0.0, 1.0) * clamp(slot * 2.0, 0.0, 1.0) * (1.0 - t) * (1.0 - t);
    colour += mix(iColStart, iColEnd, pow(t, ramp)) * (line + glow) * fade;
  }
  // Soft saturation: where many rings meet the picture whitens instead of clipping.
  FragColor = vec4(vec3(1.0) - exp(-1.5 * colour), 1.0);
}
