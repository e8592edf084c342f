#version 330 core
// "wave": a front along u_angle, rippled by u_water_distort and u_time,
// with a glow rim; the new room from u_texture_new (black while it has no
// texture).
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_pixel_size; float u_mode; float u_angle; float u_time; float u_enable_aberration;
    float u_water_distort; float u_lens_strength; float u_splash_type; vec3 u_glow_color;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float ripple = sin(v_uv.y * TransitionAtLeast(u_water_distort, 0.0) * 6.0 + u_time) * 0.03;
    float d = TransitionAlong(v_uv, u_angle) + ripple;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_glow_color) * v_colour;
}
