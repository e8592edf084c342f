#version 330 core
// "fire_vortex": the screen burns away along u_angle over the new room drawn
// beneath, a fire-coloured rim at the burning edge.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_time; float u_progress; vec2 u_resolution; float u_vortex_mode; float u_angle; float u_trail_length; float u_fire_scale;
    float u_fire_speed; float u_haze_strength; float u_char_width; vec3 u_color_core; vec3 u_color_mid; vec3 u_color_edge;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float flicker = TransitionHash(floor(v_uv * TransitionAtLeast(u_fire_scale, 1.0) * 8.0) + floor(u_time * u_fire_speed)) * 0.15;
    float d = TransitionAlong(v_uv, u_angle) * 0.85 + flicker;
    o_Colour = TransitionThin(old, TransitionTurned(u_progress, d), u_color_core + u_color_mid) * v_colour;
}
