// One layer per cube face. A triangle wholly outside one side of a face's frustum is not
// sent to that face: most triangles reach one or two faces, not six, which saves most of
// the clipping and set-up of the pass.
layout(triangles) in;
layout(triangle_strip, max_vertices = 18) out;

uniform mat4 u_ShadowMatrices[6];

bool outside(vec4 a, vec4 b, vec4 c) {
  if (a.x > a.w && b.x > b.w && c.x > c.w) return true;
  if (a.x < -a.w && b.x < -b.w && c.x < -c.w) return true;
  if (a.y > a.w && b.y > b.w && c.y > c.w) return true;
  if (a.y < -a.w && b.y < -b.w && c.y < -c.w) return true;
  if (a.z > a.w && b.z > b.w && c.z > c.w) return true;
  if (a.z < -a.w && b.z < -b.w && c.z < -c.w) return true;
  return false;
}

void main() {
  for (int face = 0; face < 6; ++face) {
    vec4 a = u_ShadowMatrices[face] * gl_in[0].gl_Position;
    vec4 b = u_ShadowMatrices[face] * gl_in[1].gl_Position;
    vec4 c = u_ShadowMatrices[face] * gl_in[2].gl_Position;
    if (outside(a, b, c)) continue;
    gl_Layer = face;
    gl_Position = a;
    EmitVertex();
    gl_Layer = face;
    gl_Position = b;
    EmitVertex();
    gl_Layer = face;
    gl_Position = c;
    EmitVertex();
    EndPrimitive();
  }
}
