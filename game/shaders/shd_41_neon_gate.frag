#version 330 core
// "neon_gate": u_blades_num gate blades slide open, each up to u_max_delay
// late, onto the new room from u_new_room, their edges lit u_neon_color.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 iResolution; float iTime; float u_blades_num; vec3 u_metal_color; float u_plate_grooves; float u_max_delay;
    vec2 u_phase_timings; vec2 u_mech_steps; float u_neon_power; float u_smoke_power; float u_neon_mode; vec3 u_neon_color;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float blades = TransitionAtLeast(u_blades_num, 1.0);
    float blade = floor(v_uv.x * blades);
    float d = abs(fract(v_uv.x * blades) - 0.5) * 1.4 + TransitionHash(vec2(blade, 5.0)) * clamp(u_max_delay, 0.0, 0.3);
    vec4 nw = texture(u_new_room, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, 1.0 - d), u_neon_color * u_neon_power) * v_colour;
}
