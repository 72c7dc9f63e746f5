#version 420
// Full-screen quad for the shadertoy-style scenes: the quad's texture coordinates (0..1)
// go through the unit-square projection, so the quad covers the viewport whatever its
// positions are; the fragment shader works from gl_FragCoord and iResolution.
//
// The tunnel's per-ring values depend on the uniforms only, so they are worked out here,
// once per vertex, instead of once per pixel: for ring k, vRing[k] holds the cosine and
// sine of its angle, its radius on screen and its fade, and vRingMix the weight of the
// end colour (packed four rings to a vector), vRingDrift its sideways drift.
layout(location = {VertexAttribPosition}) in vec2 Position;
layout(location = {VertexAttribTexCoord1}) in vec2 TexCoord1;

uniform mat4 ProjectionMatrix;
uniform float iTime;
uniform float iNumRings;
uniform vec4 iSpirality;
uniform float iColMix;
uniform float iRingRadius;
uniform float iRingDistance;
uniform vec2 iRotate;

const int kMaxRings = 16;
const float kTau = 6.2831853;

out vec2 vTexCoord;
flat out vec4 vRing[kMaxRings];
flat out vec4 vRingMix[kMaxRings / 4];
flat out vec4 vRingDrift[kMaxRings / 2];

void main() {
  vTexCoord = TexCoord1;
  gl_Position = ProjectionMatrix * vec4(TexCoord1, 0.0, 1.0);

  float n = clamp(iNumRings, 0.0, float(kMaxRings));
  float travel = fract(iTime);
  float spacing = max(iRingDistance, 0.01);
  float ramp = max(iColMix, 0.001);
  vec2 swing = 0.25 * iSpirality.w * vec2(cos(iTime * 2.0), sin(iTime * 2.0));
  float wobble = iSpirality.y * 0.5 * sin(iTime * kTau);
  for (int k = 0; k < kMaxRings; ++k) {
    float fk = float(k);
    float slot = fk + 1.0 - travel;  // 0 at the viewer, n at the far end
    float t = clamp(slot / max(n, 1.0), 0.0, 1.0);
    float z = max(slot * spacing, 0.05);
    float angle = mix(iRotate.x, iRotate.y, t) +
                  iSpirality.w * (iSpirality.x * t + iSpirality.z * t * t + wobble * t) * kTau;
    // Rings fade in at the far end (the last one by its fraction) and out as they pass.
    float fade = clamp(n - fk, 0.0, 1.0) * clamp(slot * 2.0, 0.0, 1.0) * (1.0 - t) * (1.0 - t);
    vRing[k] = vec4(cos(angle), sin(angle), iRingRadius / z, fade);
    vRingMix[k / 4][k % 4] = pow(t, ramp);
    vec2 drift = swing * t * t;
    if (k % 2 == 0) {
      vRingDrift[k / 2].xy = drift;
    } else {
      vRingDrift[k / 2].zw = drift;
    }
  }
}
