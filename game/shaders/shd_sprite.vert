#version 330 core
// The engine's sprite vertex: position, colour, texture coordinate, at the
// built-in pipelines' locations (normal, unused, would be 2).
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 3) in vec2 in_TextureCoord;
layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    v_uv = in_TextureCoord;
    v_colour = in_Colour;
    gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4];
}
