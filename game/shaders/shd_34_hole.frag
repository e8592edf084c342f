#version 330 core
// "hole": a tunnel opens from the centre up to u_params.x and shows the
// new room from u_tex_live at its end.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_tex_live;
layout(std140) uniform PixelConstants {
    float u_progress; float u_time; vec2 u_resolution; vec3 u_color_wall1; vec3 u_color_edges; vec3 u_color_glow; vec3 u_color_bg;
    vec2 u_params; vec2 u_phases; vec2 u_styles;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float d = TransitionRadius(v_uv, vec2(0.5));
    vec4 nw = texture(u_tex_live, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_color_glow + u_color_edges) * v_colour;
}
