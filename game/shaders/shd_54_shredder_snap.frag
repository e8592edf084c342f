#version 330 core
// "shredder_snap": the old screen is cut into u_num_strips strips along
// u_angle that blow away one by one onto the new room from u_texture_new.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_wind_strength; float u_mode; float u_angle; float u_num_strips;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float strips = TransitionAtLeast(u_num_strips, 1.0);
    float strip = floor(TransitionAlong(v_uv, u_angle + 1.5707963) * strips);
    float d = TransitionHash(vec2(strip, 11.0)) * 0.6 + TransitionAlong(v_uv, u_angle) * 0.4;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), vec3(0.0)) * v_colour;
}
