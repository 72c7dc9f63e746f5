#version 420
// A tunnel of glowing rings flying toward the viewer. Each ring is the outline of a shape
// blended between circle, square and diamond; its size falls off with depth, its angle
// runs from iRotate.x (near) to iRotate.y (far) plus a spiral twist, and its colour runs
// from iColStart (near) to iColEnd (far). iTime moves the rings one spacing per unit.
// The per-ring values come from the vertex shader (simple.vert); the loop is capped at 16
// rings so that llvmpipe keeps up at full screen.
in vec2 vTexCoord;
flat in vec4 vRing[16];
flat in vec4 vRingMix[4];
flat in vec4 vRingDrift[8];
out vec4 FragColor;

uniform vec2 iResolution;
uniform float iNumRings;
uniform float iRingStrength; // sharpness of each ring's line
uniform float iGlowStrength; // halo around each ring
uniform vec3 iShapes;        // shape a, shape b, mix of the two
uniform vec3 iColStart;
uniform vec3 iColEnd;
uniform vec2 iOffset;
uniform vec2 iScale;

const int kMaxRings = 16;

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
  float sharp = max(iRingStrength, 0.0) * 20.0;
  float shape = mix(iShapes.x, iShapes.y, clamp(iShapes.z, 0.0, 1.0));

  vec3 colour = vec3(0.0);
  for (int k = 0; k < kMaxRings; ++k) {
    if (float(k) >= n) break;
    vec4 ring = vRing[k];
    vec4 drift4 = vRingDrift[k / 2];
    vec2 q = p - ((k % 2 == 0) ? drift4.xy : drift4.zw);
    q = vec2(ring.x * q.x + ring.y * q.y, ring.x * q.y - ring.y * q.x);
    float d = abs(ShapeMetric(q, shape) - ring.z);
    float x = d * sharp;
    float x2 = x * x;
    float light = 1.0 / (1.0 + x2 * x2) + iGlowStrength / (d + 0.02);
    colour += mix(iColStart, iColEnd, vRingMix[k / 4][k % 4]) * (light * ring.w);
  }
  // Soft saturation: where many rings meet the picture whitens instead of clipping.
  FragColor = vec4(vec3(1.0) - exp(-1.5 * colour), 1.0);
}
