#version 330 core
// "hollow_purple": a ball of u_color_merge grows from the centre, its rim
// noisy from u_noise_tex (repeating), and leaves the new room from
// u_new_room behind.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_noise_tex;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_shake_strength; float u_orbit_speed; float u_distort; float u_wave_width;
    float u_ball_size; vec3 u_color_a; vec3 u_color_b; vec3 u_color_merge; float u_orbit_count; float u_orbit_size; float u_orbit_radius;
    float u_spiral_mode; float u_spiral_turns; float u_trail_width; float u_fog_density; vec3 u_noise_ball_params; vec3 u_noise_fog_params;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float noise = texture(u_noise_tex, v_uv * 3.0).r;
    float d = TransitionRadius(v_uv, vec2(0.5)) * 0.85 + noise * 0.15;
    vec4 nw = texture(u_new_room, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_color_merge) * v_colour;
}
