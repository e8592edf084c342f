#version 330 core
// "page_flip" (and, with 1 - progress and the captures swapped,
// "page_peel"): the drawn picture turns away from u_corner like a page,
// the picture of u_texture_new beneath it.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_corner; float u_pattern; float u_pattern_scale; float u_shadow_back_w; float u_shadow_back_a;
    float u_shadow_front_w; float u_shadow_front_a; vec3 u_back_color_1; vec3 u_back_color_2;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    int corner = int(mod(TransitionAtLeast(floor(u_corner), 0.0), 4.0));
    vec2 from = vec2(corner == 1 || corner == 2 ? 1.0 : 0.0, corner >= 2 ? 1.0 : 0.0);
    float d = clamp(dot(abs(v_uv - from), vec2(0.5)), 0.0, 1.0);
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_back_color_1 * u_shadow_front_a) * v_colour;
}
