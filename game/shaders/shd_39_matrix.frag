#version 330 core
// "matrix": columns of u_grid_scale glyphs from u_font_atlas rain the old
// screen away, each column at its own time, over the opaque new room.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_font_atlas;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_grid_scale; float u_trail_length; vec3 u_matrix_color; vec3 u_glow_color;
    vec3 u_bg_fade_color; float u_direction;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float columns = TransitionAtLeast(u_grid_scale, 1.0);
    float column = floor(v_uv.x * columns);
    float d = TransitionHash(vec2(column, 1.0)) * 0.5 + v_uv.y * 0.5;
    float glyph = texture(u_font_atlas, fract(v_uv * columns)).a;
    o_Colour = TransitionThin(old, TransitionTurned(u_progress, d), u_matrix_color * glyph) * v_colour;
}
