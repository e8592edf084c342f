#version 330 core
// A smoke-text quad: its random pair (in_TextureCoord1) decides how soon it
// leaves as u_dissolve_progress grows and how it drifts away while leaving;
// u_time (in steps) sways the leaving quads. At 0 the text is whole, at 1
// every quad is gone.
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TextureCoord;
layout(location = 3) in vec2 in_TextureCoord1;
layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; float u_time; float u_dissolve_progress; };
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    float leave = clamp(u_dissolve_progress * 2.0 - in_TextureCoord1.x, 0.0, 1.0);
    vec2 drift = vec2(sin(u_time * 0.05 + in_TextureCoord1.y * 6.2831853) * 3.0, -24.0 * (0.5 + in_TextureCoord1.y)) * leave;
    v_uv = in_TextureCoord;
    v_colour = vec4(in_Colour.rgb, in_Colour.a * (1.0 - leave));
    gl_Position = vec4(in_Position.xy + drift, in_Position.z, 1.0) * qn_Matrices[4];
}
