#version 330 core
// "black_hole": the old screen falls into u_center (GUI pixels), the
// nearest first, the new room from u_texture_new left behind.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; vec2 u_center; float u_force; float u_swirl; float u_time; vec4 u_color_plasma;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 size = vec2(TransitionAtLeast(u_resolution.x, 1.0), TransitionAtLeast(u_resolution.y, 1.0));
    float d = TransitionRadius(v_uv, clamp(u_center / size, 0.0, 1.0));
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_color_plasma.rgb * u_color_plasma.a * 0.5) * v_colour;
}
