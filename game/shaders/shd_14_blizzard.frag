#version 330 core
// "blizzard": snow driven along u_wind_angle buries the old screen and
// clears onto the new room from u_new_room.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_wind_angle; float u_density; float u_flake_scale; float u_whiteout_power;
    vec3 u_snow_color; float u_crossfade_width;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float flakes = TransitionHash(floor(v_uv * u_resolution / TransitionAtLeast(4.0 * u_flake_scale, 1.0)));
    float d = TransitionAlong(v_uv, u_wind_angle) * 0.8 + flakes * 0.2;
    vec4 nw = texture(u_new_room, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_snow_color * u_whiteout_power) * v_colour;
}
