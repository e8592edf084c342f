#version 330 core
// The dialogue box is a filled rectangle: position and colour only.
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };
out vec4 v_colour;
void main()
{
    v_colour = in_Colour;
    gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4];
}
