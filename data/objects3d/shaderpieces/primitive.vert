// Vertex stage of the PBR variants: world and eye positions, normals (with tangents when
// the primitive has them), texture coordinates and colours, plain or instanced.
layout(location = {VertexAttribPosition}) in vec3 a_Position;
#ifdef HAS_NORMALS
layout(location = {VertexAttribNormal}) in vec3 a_Normal;
#endif
#if defined(HAS_TANGENTS) && defined(HAS_NORMALS)
layout(location = {VertexAttribTangent}) in vec3 a_Tangent;
#endif
#ifdef HAS_UV_SET1
layout(location = {VertexAttribTexCoord1}) in vec2 a_UV1;
#endif
#ifdef HAS_VERTEX_COLOR_VEC3
layout(location = {VertexAttribColor}) in vec3 a_Color;
#endif
#ifdef HAS_VERTEX_COLOR_VEC4
layout(location = {VertexAttribColor}) in vec4 a_Color;
#endif

#ifdef DRAW_INSTANCED
layout(location = {VertexAttribMatrix}) in mat4 a_InstanceMatrix;
#ifdef HAS_INSTANCED_BASE_COLOR
layout(location = {VertexAttribInstancedBaseColor}) in vec4 a_InstanceBaseColor;
flat out vec4 v_InstanceBaseColor;
#endif
#ifdef HAS_INSTANCED_EMISSION_COLOR
layout(location = {VertexAttribInstancedEmissionColor}) in vec3 a_InstanceEmissionColor;
flat out vec3 v_InstanceEmissionColor;
#endif
#else
uniform mat4 u_ModelMatrix;
#endif

uniform mat4 u_CameraModelMatrix;
uniform mat4 u_ViewProjectionMatrix;

out vec3 v_Position;
out vec3 v_EyePosition;
out vec2 v_UVCoord1;
#ifdef HAS_NORMALS
out vec3 v_Normal;
#ifdef HAS_TANGENTS
out vec3 v_Tangent;
#endif
#endif
#ifdef HAS_VERTEX_COLOR_VEC3
out vec3 v_Color;
#endif
#ifdef HAS_VERTEX_COLOR_VEC4
out vec4 v_Color;
#endif

// Proportional to the inverse transpose: right for normals under any scale, and far
// cheaper per vertex than an inverse.
mat3 cofactor(mat3 m) {
  return mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
}

void main() {
#ifdef DRAW_INSTANCED
  mat4 model = a_InstanceMatrix;
#else
  mat4 model = u_ModelMatrix;
#endif
  vec3 position = a_Position;
#ifdef USE_MORPHING
  position += getTargetPosition();
#endif
  vec4 world = model * vec4(position, 1.0);
  v_Position = world.xyz / world.w;
  vec4 eye = u_CameraModelMatrix * world;
  v_EyePosition = eye.xyz;

#ifdef HAS_NORMALS
  vec3 normal = a_Normal;
#ifdef USE_MORPHING
  normal += getTargetNormal();
#endif
  mat3 normalMatrix = cofactor(mat3(model));
  v_Normal = normalize(normalMatrix * normal);
#ifdef HAS_TANGENTS
  vec3 tangent = a_Tangent;
#ifdef USE_MORPHING
  tangent += getTargetTangent();
#endif
  v_Tangent = normalize(mat3(model) * tangent);
#endif
#endif

#ifdef HAS_UV_SET1
  v_UVCoord1 = a_UV1;
#else
  v_UVCoord1 = vec2(0.0);
#endif
#if defined(HAS_VERTEX_COLOR_VEC3) || defined(HAS_VERTEX_COLOR_VEC4)
  v_Color = a_Color;
#endif
#ifdef HAS_INSTANCED_BASE_COLOR
  v_InstanceBaseColor = a_InstanceBaseColor;
#endif
#ifdef HAS_INSTANCED_EMISSION_COLOR
  v_InstanceEmissionColor = a_InstanceEmissionColor;
#endif
  gl_Position = u_ViewProjectionMatrix * eye;
}
