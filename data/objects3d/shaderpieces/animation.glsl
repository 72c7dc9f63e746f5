// Morph targets. The driver has too few vertex attribute locations for target data, so
// the displacements live in a buffer texture, one RGB texel per vertex, target and
// attribute: texel (target * 3 + attribute) * vertex count + vertex, attribute 0 position,
// 1 normal, 2 tangent. Weights beyond WEIGHT_COUNT count as zero.
#ifdef USE_MORPHING
uniform samplerBuffer u_MorphTargets;
uniform int u_MorphVertexCount;
#if WEIGHT_COUNT > 0
uniform float u_morphWeights[WEIGHT_COUNT];
#endif

vec3 morphTexel(int target, int attr) {
  return texelFetch(u_MorphTargets, (target * 3 + attr) * u_MorphVertexCount + gl_VertexID).xyz;
}

vec3 getTargetPosition() {
  vec3 d = vec3(0.0);
#if defined(HAS_TARGET_POSITION0) && WEIGHT_COUNT > 0
  d += u_morphWeights[0] * morphTexel(0, 0);
#endif
#if defined(HAS_TARGET_POSITION1) && WEIGHT_COUNT > 1
  d += u_morphWeights[1] * morphTexel(1, 0);
#endif
#if defined(HAS_TARGET_POSITION2) && WEIGHT_COUNT > 2
  d += u_morphWeights[2] * morphTexel(2, 0);
#endif
#if defined(HAS_TARGET_POSITION3) && WEIGHT_COUNT > 3
  d += u_morphWeights[3] * morphTexel(3, 0);
#endif
  return d;
}

vec3 getTargetNormal() {
  vec3 d = vec3(0.0);
#if defined(HAS_TARGET_NORMAL0) && WEIGHT_COUNT > 0
  d += u_morphWeights[0] * morphTexel(0, 1);
#endif
#if defined(HAS_TARGET_NORMAL1) && WEIGHT_COUNT > 1
  d += u_morphWeights[1] * morphTexel(1, 1);
#endif
#if defined(HAS_TARGET_NORMAL2) && WEIGHT_COUNT > 2
  d += u_morphWeights[2] * morphTexel(2, 1);
#endif
#if defined(HAS_TARGET_NORMAL3) && WEIGHT_COUNT > 3
  d += u_morphWeights[3] * morphTexel(3, 1);
#endif
  return d;
}

vec3 getTargetTangent() {
  vec3 d = vec3(0.0);
#if defined(HAS_TARGET_TANGENT0) && WEIGHT_COUNT > 0
  d += u_morphWeights[0] * morphTexel(0, 2);
#endif
#if defined(HAS_TARGET_TANGENT1) && WEIGHT_COUNT > 1
  d += u_morphWeights[1] * morphTexel(1, 2);
#endif
#if defined(HAS_TARGET_TANGENT2) && WEIGHT_COUNT > 2
  d += u_morphWeights[2] * morphTexel(2, 2);
#endif
#if defined(HAS_TARGET_TANGENT3) && WEIGHT_COUNT > 3
  d += u_morphWeights[3] * morphTexel(3, 2);
#endif
  return d;
}
#endif
