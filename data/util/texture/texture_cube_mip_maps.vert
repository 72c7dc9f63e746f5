#version 420
// Prefilter pass: draws the unit cube around a 90-degree camera per cube face and hands
// the cube position on as the direction to filter around.
layout(location = 0) in vec3 position;

uniform mat4 projection;
uniform mat4 view;

out vec3 direction;

void main()
{
    direction = position;
    gl_Position = projection * view * vec4(position, 1.0);
}
