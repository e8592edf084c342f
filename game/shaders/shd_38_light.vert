#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 3) in vec2 in_TextureCoord;
layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };
out vec2 v_world;
void main()
{
    v_world = in_Position.xy;
    gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4];
}
