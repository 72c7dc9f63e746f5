// Lights, shadows and the microfacet terms of the metallic-roughness model.
const float M_PI = 3.141592653589793;

in vec3 v_Position;
in vec3 v_EyePosition;
#ifdef HAS_NORMALS
in vec3 v_Normal;
#ifdef HAS_TANGENTS
in vec3 v_Tangent;
#endif
#endif

uniform mat4 u_CameraModelMatrix;
uniform vec3 u_Camera;
uniform float u_F0;
uniform vec3 u_GlobalAmbient;
uniform float u_AlphaCutoff;

const int LightType_Directional = 0;
const int LightType_Point = 1;
const int LightType_Spot = 2;

struct Light {
  vec3 direction;
  float range;
  vec3 color;
  float intensity;
  vec3 position;  // eye space
  float innerConeCos;
  float outerConeCos;
  int type;
};

#if LIGHT_COUNT > 0
uniform Light u_Lights[LIGHT_COUNT];
#endif

#ifdef CALC_SHADOW
uniform samplerCubeShadow ShadowMap;
uniform mat4 light_view_matrix;
uniform mat4 light_projection_matrix;
uniform float u_shadow_clip;

// 1 lit, 0 in shadow. The depth the cube face stored is that of the largest component of
// the light-to-point vector, through the light's face projection.
float getShadow(vec3 normal) {
  vec3 d = (light_view_matrix * vec4(v_Position, 1.0)).xyz;
  vec3 a = abs(d);
  float z = max(a.x, max(a.y, a.z));
  // Slope-scaled offset along the normal against self-shadowing at grazing angles.
  float facing = clamp(dot(normal, -normalize(d)), 0.0, 1.0);
  d += normal * (z * 0.01 * (1.0 - facing) + z * 0.002);
  a = abs(d);
  z = max(a.x, max(a.y, a.z));
  vec4 clip = light_projection_matrix * vec4(0.0, 0.0, -z, 1.0);
  float depth = clip.z / clip.w * 0.5 + 0.5;
  return texture(ShadowMap, vec4(d, depth - u_shadow_clip));
}
#endif

float getRangeAttenuation(float range, float distance) {
  if (range <= 0.0) return 1.0 / pow(distance, 2.0);
  return max(min(1.0 - pow(distance / range, 4.0), 1.0), 0.0) / pow(distance, 2.0);
}

float getSpotAttenuation(vec3 pointToLight, vec3 spotDirection, float outerConeCos, float innerConeCos) {
  float actualCos = dot(normalize(spotDirection), normalize(-pointToLight));
  if (actualCos > outerConeCos) {
    if (actualCos < innerConeCos) return smoothstep(outerConeCos, innerConeCos, actualCos);
    return 1.0;
  }
  return 0.0;
}

vec3 F_Schlick(vec3 f0, float VdotH) {
  return f0 + (vec3(1.0) - f0) * pow(clamp(1.0 - VdotH, 0.0, 1.0), 5.0);
}

float V_GGX(float NdotL, float NdotV, float alphaRoughness) {
  float a2 = alphaRoughness * alphaRoughness;
  float GGXV = NdotL * sqrt(NdotV * NdotV * (1.0 - a2) + a2);
  float GGXL = NdotV * sqrt(NdotL * NdotL * (1.0 - a2) + a2);
  float GGX = GGXV + GGXL;
  return GGX > 0.0 ? 0.5 / GGX : 0.0;
}

float D_GGX(float NdotH, float alphaRoughness) {
  float a2 = alphaRoughness * alphaRoughness;
  float f = (NdotH * NdotH) * (a2 - 1.0) + 1.0;
  return a2 / (M_PI * f * f);
}

// World-space shading normal, facing the viewer on back faces of double-sided surfaces.
vec3 getNormal() {
#ifdef HAS_NORMALS
  vec3 n = normalize(v_Normal);
#else
  vec3 n = normalize(cross(dFdx(v_Position), dFdy(v_Position)));
#endif
#if defined(HAS_NORMAL_MAP) && defined(SHADED_INPUTS)
#if defined(HAS_NORMALS) && defined(HAS_TANGENTS)
  vec3 t = normalize(v_Tangent - n * dot(n, v_Tangent));
  vec3 b = cross(n, t);
#else
  vec3 uv_dx = dFdx(vec3(v_UVCoord1, 0.0));
  vec3 uv_dy = dFdy(vec3(v_UVCoord1, 0.0));
  vec3 t_ = (uv_dy.t * dFdx(v_Position) - uv_dx.t * dFdy(v_Position)) /
            (uv_dx.s * uv_dy.t - uv_dy.s * uv_dx.t + 1e-12);
  vec3 t = normalize(t_ - n * dot(n, t_) + vec3(1e-6, 0.0, 0.0));
  vec3 b = cross(n, t);
#endif
  vec3 m = texture(u_NormalSampler, v_UVCoord1).rgb * 2.0 - vec3(1.0);
  m *= vec3(u_NormalScale, u_NormalScale, 1.0);
  n = normalize(mat3(t, b, n) * m);
#endif
  if (!gl_FrontFacing) n = -n;
  return n;
}
