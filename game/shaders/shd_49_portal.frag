#version 330 core
// "portal": a portal opens from the centre, its rim swirling with
// u_noise_texture (repeating) moved by u_movement_type and
// u_movement_angle; the new room from u_texture_new (black before the room
// change, while the unit has no texture) shows through it.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
uniform sampler2D u_noise_texture;
layout(std140) uniform PixelConstants {
    float u_progress; float u_time; vec2 u_resolution; vec4 u_color_edge; vec4 u_color_inner; int u_movement_type; float u_movement_angle;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 drift = u_movement_type == 1 ? vec2(cos(u_movement_angle), sin(u_movement_angle)) * u_time * 0.05 : vec2(0.0);
    float noise = texture(u_noise_texture, v_uv * 2.0 + drift).r;
    float d = TransitionRadius(v_uv, vec2(0.5)) * 0.85 + noise * 0.15;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_color_edge.rgb * 0.25 + u_color_inner.rgb) * v_colour;
}
