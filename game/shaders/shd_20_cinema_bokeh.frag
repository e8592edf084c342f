#version 330 core
// "cinema_bokeh": the old screen dissolves into discs of light from the
// centre outwards, the new room from u_texture_new coming through them.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_max_radius; float u_threshold; float u_boost; float u_distortion; float u_bias;
    float u_flash_brightness; vec3 u_flash_color; float u_lens_phase_1;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float cells = TransitionAtLeast(min(u_resolution.x, u_resolution.y) / TransitionAtLeast(u_max_radius, 1.0), 1.0);
    vec2 cell = (floor(v_uv * cells) + 0.5) / cells;
    float d = TransitionRadius(cell, vec2(0.5)) * 0.75 + TransitionHash(cell) * 0.25;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_flash_color * u_flash_brightness) * v_colour;
}
