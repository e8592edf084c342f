#version 330 core
// A portal opens in the old room and widens until it frames only the new
// room (u_texture_new; before the room changes that unit is empty and the
// portal shows it as black). Its rim burns in u_color_edge, its inside is
// tinted u_color_inner (each alpha its strength), both churned by
// u_noise_texture, which the transition tiles. It stays put
// (u_movement_type 0), drifts along u_movement_angle (1) or circles (2),
// always back in the middle by the end; it churns with u_time.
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
    vec2 size = TransitionSize(u_resolution);
    float swell = TransitionSwell(u_progress);
    vec2 drift = vec2(0.0);
    if (u_movement_type == 1) drift = vec2(cos(u_movement_angle), sin(u_movement_angle)) * 0.25 * swell;
    else if (u_movement_type == 2) drift = vec2(cos(u_time * 2.0), sin(u_time * 2.0)) * 0.2 * swell;
    vec2 centre = drift;
    vec2 d = Centred(v_uv, size) - centre;
    float churn = texture(u_noise_texture, d * 1.5 + vec2(u_time * 0.05, 0.0)).r;
    float order = clamp(length(d) / CornerReach(centre, size) + (churn - 0.5) * 0.15 * swell, 0.0, 1.0);
    const float kEdge = 0.06;
    float reveal = TransitionReveal(u_progress, order, kEdge);
    float rim = reveal * (1.0 - reveal) * 4.0 * swell;
    vec4 inside = texture(u_texture_new, v_uv);
    inside.rgb = mix(inside.rgb, u_color_inner.rgb, clamp(u_color_inner.a * (0.5 + churn) * swell, 0.0, 1.0));
    vec4 colour = mix(texture(qn_BaseTexture, v_uv), inside, reveal);
    vec3 fire = u_color_edge.rgb + vec3(1.0, 0.45, 0.1) * churn;
    o_Colour = vec4(mix(colour.rgb, fire, clamp(rim * max(u_color_edge.a, 0.0) * 0.5, 0.0, 1.0)), colour.a) * v_colour;
}
