// Fragment stage of the PBR variants: the emissive-only glow pass, unlit colour, or the
// metallic-roughness model lit by the environment and by the pass's lights. The shadowed
// path draws the environment in its ambient pass and adds one lighting pass per light by
// blending; the picture is tone-mapped, so a lighting pass adds
// toneMap(environment + light) - toneMap(environment), which sums to the tone-mapped
// total for one light instead of brightening twice.
out vec4 g_finalColor;

#if defined(USE_IBL) && defined(SHADED_INPUTS) && \
    (defined(DRAW_MODE_NORMAL) || defined(DRAW_MODE_AMBIENT) || defined(DRAW_MODE_LIGHTING))
#define APPLY_IBL
#endif

#ifdef APPLY_IBL
vec3 getIBLContribution(vec3 n, vec3 v, float roughness, vec3 diffuseColor, vec3 specularColor) {
  float NdotV = clamp(dot(n, v), 0.0, 1.0);
  float lod = clamp(roughness * float(u_MipCount - 1), 0.0, float(u_MipCount - 1));
  vec3 reflection = normalize(reflect(-v, n));
  vec2 brdf = texture(u_brdfLUT, vec2(NdotV, roughness)).rg;
  // The irradiance map is smooth: level 0 without derivatives or anisotropic filtering.
  vec3 diffuseLight = textureLod(u_DiffuseEnvSampler, n, 0.0).rgb;
#ifdef USE_TEX_LOD
  vec3 specularLight = textureLod(u_SpecularEnvSampler, reflection, lod).rgb;
#else
  vec3 specularLight = texture(u_SpecularEnvSampler, reflection).rgb;
#endif
  // The diffuse map is linear (HDR); the specular one holds sRGB-encoded sky pictures.
  specularLight = sRGBToLinear(specularLight);
  vec3 diffuse = diffuseLight * diffuseColor * u_GlobalAmbient;
  vec3 specular = specularLight * (specularColor * brdf.x + brdf.y);
  return (diffuse + specular) * u_IBLColor.rgb;
}
#endif

void main() {
#ifdef DRAW_MODE_GLOW
  g_finalColor = vec4(getEmissive(), 1.0);
#else
  vec4 baseColor = getBaseColor();
#ifdef ALPHAMODE_MASK
  if (baseColor.a < u_AlphaCutoff) discard;
  baseColor.a = 1.0;
#endif
#ifdef ALPHAMODE_OPAQUE
  baseColor.a = 1.0;
#endif

#ifdef MATERIAL_UNLIT
#ifdef DRAW_MODE_LIGHTING
  // Unlit surfaces were drawn whole by the ambient pass; lights add nothing.
  g_finalColor = vec4(0.0);
#else
  g_finalColor = vec4(linearTosRGB(baseColor.rgb), baseColor.a);
#endif
#else
  float metallic = u_MetallicFactor;
  float perceptualRoughness = u_RoughnessFactor;
#if defined(HAS_METALLIC_ROUGHNESS_MAP) && defined(SHADED_INPUTS)
  vec4 mrSample = texture(u_MetallicRoughnessSampler, v_UVCoord1);
  perceptualRoughness *= mrSample.g;
  metallic *= mrSample.b;
#endif
  perceptualRoughness = clamp(perceptualRoughness, 0.04, 1.0);
  metallic = clamp(metallic, 0.0, 1.0);
  float alphaRoughness = perceptualRoughness * perceptualRoughness;

  vec3 f0 = vec3(u_F0);
  vec3 diffuseColor = baseColor.rgb * (vec3(1.0) - f0) * (1.0 - metallic);
  vec3 specularColor = mix(f0, baseColor.rgb, metallic);

  vec3 n = getNormal();
  vec3 ambient = vec3(0.0);

#ifdef APPLY_IBL
  vec3 v = normalize(u_Camera - v_Position);
  ambient += getIBLContribution(n, v, perceptualRoughness, diffuseColor, specularColor);
#endif
  float ao = 1.0;  // no occlusion map: nothing occluded
#if defined(HAS_OCCLUSION_MAP) && defined(SHADED_INPUTS)
  ao = texture(u_OcclusionSampler, v_UVCoord1).r;
  ambient = mix(ambient, ambient * ao, u_OcclusionStrength);
#endif
  vec3 color = vec3(0.0);

#if defined(USE_PUNCTUAL) && LIGHT_COUNT > 0
  // Lights arrive in eye space; the eye sits at the origin there.
  mat3 toEye = mat3(u_CameraModelMatrix);
  vec3 nEye = normalize(toEye * n);
  vec3 vEye = normalize(-v_EyePosition);
  float NdotV = clamp(abs(dot(nEye, vEye)), 0.001, 1.0);
  for (int i = 0; i < LIGHT_COUNT; ++i) {
    Light light = u_Lights[i];
    vec3 pointToLight;
    float attenuation = 1.0;
    if (light.type == LightType_Directional) {
      pointToLight = -(toEye * light.direction);
    } else {
      pointToLight = light.position - v_EyePosition;
      attenuation = getRangeAttenuation(light.range, length(pointToLight));
      if (light.type == LightType_Spot) {
        attenuation *= getSpotAttenuation(pointToLight, toEye * light.direction,
                                          light.outerConeCos, light.innerConeCos);
      }
    }
    vec3 l = normalize(pointToLight);
    vec3 h = normalize(l + vEye);
    float NdotL = clamp(dot(nEye, l), 0.0, 1.0);
    if (NdotL <= 0.0) continue;
    float NdotH = clamp(dot(nEye, h), 0.0, 1.0);
    float VdotH = clamp(dot(vEye, h), 0.0, 1.0);
    vec3 F = F_Schlick(specularColor, VdotH);
    vec3 diffuse = (vec3(1.0) - F) * diffuseColor / M_PI;
    vec3 specular = F * V_GGX(NdotL, NdotV, alphaRoughness) * D_GGX(NdotH, alphaRoughness);
    float shadow = 1.0;
#ifdef CALC_SHADOW
    shadow = getShadow(n);
#endif
    color += shadow * light.intensity * attenuation * NdotL * light.color * (diffuse + specular);
  }
#endif

#ifdef DRAW_MODE_LIGHTING
  g_finalColor = vec4(max(toneMap(ambient + color) - toneMap(ambient), vec3(0.0)), baseColor.a);
#else
#if defined(DRAW_MODE_NORMAL) || defined(DRAW_MODE_AMBIENT)
  color += getEmissive();
#endif
  g_finalColor = vec4(toneMap(ambient + color), baseColor.a);
#endif

#ifdef DEBUG_OUTPUT
  g_finalColor.rgb = vec3(0.0);
#ifdef DEBUG_BASECOLOR
  g_finalColor.rgb = linearTosRGB(baseColor.rgb);
#endif
#ifdef DEBUG_NORMAL
  g_finalColor.rgb = n * 0.5 + vec3(0.5);
#endif
#ifdef DEBUG_METALLIC
  g_finalColor.rgb = vec3(metallic);
#endif
#ifdef DEBUG_ROUGHNESS
  g_finalColor.rgb = vec3(perceptualRoughness);
#endif
#ifdef DEBUG_EMISSIVE
  g_finalColor.rgb = linearTosRGB(getEmissive());
#endif
#ifdef DEBUG_OCCLUSION
  g_finalColor.rgb = vec3(ao);
#endif
#ifdef DEBUG_F0
  g_finalColor.rgb = f0;
#endif
#ifdef DEBUG_ALPHA
  g_finalColor.rgb = vec3(baseColor.a);
#endif
#endif
#endif
#endif
}
