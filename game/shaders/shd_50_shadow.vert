#version 330 core
// A shadow edge: z-marker 0 stays on the wall, 1 is pushed away from the
// light far past its square. The depth is the one of layer u_z that the
// same layer's light square fails against (see shd_38_light.frag).
layout(location = 0) in vec3 in_Position;
layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; vec2 u_pos; float u_z; };
const float kReach = 8192.0;
const float kLayerStep = 1.0 / 8192.0;
void main()
{
    vec2 p = in_Position.xy;
    vec2 away = p - u_pos;
    if (in_Position.z > 0.5 && dot(away, away) > 0.0) p += normalize(away) * kReach;
    gl_Position = vec4(p, 0.0, 1.0) * qn_Matrices[4];
    float layer = -u_z;
    gl_Position.z = (1.0 - (2.0 * layer + 2.0) * kLayerStep) * gl_Position.w;
}
