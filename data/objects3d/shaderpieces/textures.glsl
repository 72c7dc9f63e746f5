// Material inputs of the PBR variants. Each sampler is declared only where the draw
// set-up binds a texture to it, so no two samplers of different kinds share a unit.
in vec2 v_UVCoord1;

#if defined(DRAW_MODE_GLOW) || defined(DRAW_MODE_NORMAL) || defined(DRAW_MODE_AMBIENT)
#define EMISSIVE_PASS
#endif
#if !defined(DRAW_MODE_GLOW) && !defined(MATERIAL_UNLIT)
#define SHADED_INPUTS
#endif

uniform vec4 u_BaseColorFactor;
uniform vec3 u_EmissiveFactor;
uniform float u_MetallicFactor;
uniform float u_RoughnessFactor;

#if defined(HAS_BASE_COLOR_MAP) && !defined(DRAW_MODE_GLOW)
uniform sampler2D u_BaseColorSampler;
uniform int u_BaseColorUVSet;
#endif
#if defined(HAS_EMISSIVE_MAP) && defined(EMISSIVE_PASS)
uniform sampler2D u_EmissiveSampler;
uniform int u_EmissiveUVSet;
#endif
#if defined(HAS_METALLIC_ROUGHNESS_MAP) && defined(SHADED_INPUTS)
uniform sampler2D u_MetallicRoughnessSampler;
uniform int u_MetallicRoughnessUVSet;
#endif
#if defined(HAS_OCCLUSION_MAP) && defined(SHADED_INPUTS)
uniform sampler2D u_OcclusionSampler;
uniform int u_OcclusionUVSet;
uniform float u_OcclusionStrength;
#endif
#if defined(HAS_NORMAL_MAP) && defined(SHADED_INPUTS)
uniform sampler2D u_NormalSampler;
uniform int u_NormalUVSet;
uniform float u_NormalScale;
#endif
#if defined(USE_IBL) && defined(SHADED_INPUTS)
uniform samplerCube u_DiffuseEnvSampler;
uniform samplerCube u_SpecularEnvSampler;
uniform sampler2D u_brdfLUT;
uniform vec4 u_IBLColor;
uniform int u_MipCount;
#endif

#ifdef HAS_INSTANCED_BASE_COLOR
flat in vec4 v_InstanceBaseColor;
#endif
#ifdef HAS_INSTANCED_EMISSION_COLOR
flat in vec3 v_InstanceEmissionColor;
#endif
#ifdef HAS_VERTEX_COLOR_VEC3
in vec3 v_Color;
#endif
#ifdef HAS_VERTEX_COLOR_VEC4
in vec4 v_Color;
#endif

vec4 getBaseColor() {
#ifdef HAS_INSTANCED_BASE_COLOR
  vec4 color = v_InstanceBaseColor;
#else
  vec4 color = u_BaseColorFactor;
#endif
#if defined(HAS_BASE_COLOR_MAP) && !defined(DRAW_MODE_GLOW)
  color *= sRGBToLinear(texture(u_BaseColorSampler, v_UVCoord1));
#endif
#ifdef HAS_VERTEX_COLOR_VEC3
  color.rgb *= v_Color;
#endif
#ifdef HAS_VERTEX_COLOR_VEC4
  color *= v_Color;
#endif
  return color;
}

vec3 getEmissive() {
#ifdef HAS_INSTANCED_EMISSION_COLOR
  vec3 e = v_InstanceEmissionColor;
#else
  vec3 e = u_EmissiveFactor;
#endif
#if defined(HAS_EMISSIVE_MAP) && defined(EMISSIVE_PASS)
  e *= sRGBToLinear(texture(u_EmissiveSampler, v_UVCoord1).rgb);
#endif
  return e;
}
