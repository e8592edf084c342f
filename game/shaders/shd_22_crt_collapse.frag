#version 330 core
// "crt_collapse": the old screen shrinks to a line at the middle as a
// tube switched off does, the new room from u_texture_new behind.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_scanline_intensity; float u_aberration; float u_bend;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float d = 1.0 - abs(v_uv.y - 0.5) * 2.0;
    float scan = mod(floor(v_uv.y * u_resolution.y), 2.0) * u_scanline_intensity * 0.1;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), vec3(scan)) * v_colour;
}
