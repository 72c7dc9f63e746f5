#version 420
// Emitter particles: node-space positions to eye space; spin and life pass through.
layout(location = {VertexAttribPosition}) in vec3 Position;
layout(location = {VertexAttribTexCoord1}) in vec4 Attributes;  // spin, life, 0, 0
uniform mat4 ModelViewMatrix;
out vec2 v_SpinLife;

void main() {
  v_SpinLife = Attributes.xy;
  gl_Position = ModelViewMatrix * vec4(Position, 1.0);
}
