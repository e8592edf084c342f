#version 330 core
// A text pixel of the smoke cloud: its quad wobbles with u_time (steps) by
// its two random numbers (in_TextureCoord1) and drifts up and apart as
// u_dissolve_progress goes from 0 (whole) to 1 (gone), fading on its own
// schedule.
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 3) in vec2 in_TextureCoord;
layout(location = 4) in vec2 in_TextureCoord1;
layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; float u_time; float u_dissolve_progress; };
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    vec2 r = in_TextureCoord1;
    float d = clamp(u_dissolve_progress, 0.0, 1.0);
    vec2 wobble = vec2(sin(u_time * 0.05 + r.x * 6.2832), cos(u_time * 0.04 + r.y * 6.2832)) * 0.4;
    vec2 drift = vec2(r.x - 0.5, -0.5 - r.y) * d * 60.0;
    v_uv = in_TextureCoord;
    v_colour = vec4(in_Colour.rgb, in_Colour.a * (1.0 - smoothstep(r.y * 0.5, r.y * 0.5 + 0.5, d)));
    gl_Position = vec4(in_Position.xy + wobble * d + drift, in_Position.z, 1.0) * qn_Matrices[4];
}
