// Exposure, filmic tone curve and the sRGB transfer, for the PBR variants.
uniform float u_Exposure;

const float GAMMA = 2.2;
const float INV_GAMMA = 1.0 / GAMMA;

vec3 linearTosRGB(vec3 color) {
  return pow(max(color, vec3(0.0)), vec3(INV_GAMMA));
}

vec3 sRGBToLinear(vec3 srgb) {
  return pow(srgb, vec3(GAMMA));
}

vec4 sRGBToLinear(vec4 srgb) {
  return vec4(sRGBToLinear(srgb.rgb), srgb.a);
}

// Fitted ACES curve (Narkowicz): keeps bright emitters from clipping to flat white.
vec3 toneMapACES(vec3 color) {
  const float A = 2.51;
  const float B = 0.03;
  const float C = 2.43;
  const float D = 0.59;
  const float E = 0.14;
  return clamp((color * (A * color + B)) / (color * (C * color + D) + E), 0.0, 1.0);
}

vec3 toneMap(vec3 color) {
  return linearTosRGB(toneMapACES(color * u_Exposure));
}
