#version 330 core
// "dither_wave": a front along u_wave_angle whose edge is an ordered
// dither u_dither_scale pixels fine, glowing u_glow_color.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_wave_width; float u_glow_power; float u_dither_scale; float u_dither_pattern;
    float u_wave_mode; float u_wave_angle; vec3 u_glow_color;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 cell = floor(v_uv * u_resolution / TransitionAtLeast(u_dither_scale, 1.0));
    float threshold = mod(cell.x + 2.0 * cell.y, 4.0) / 4.0;
    float d = TransitionAlong(v_uv, u_wave_angle) * 0.8 + threshold * 0.2;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_glow_color * TransitionAtLeast(u_glow_power, 0.0) * 0.2) * v_colour;
}
