#version 330 core
// "gears_mesh": a gear of u_teeth_count teeth turns open from the centre
// onto the new room from u_texture_new, metal from u_texture_metal when
// u_use_custom_texture is on.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_metal;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_mode; float u_teeth_count; vec3 u_metal_color; vec3 u_metal_dark; float u_echo_width;
    float u_body_style; float u_use_custom_texture; float u_heat_intensity; float u_heat_radius; float u_texture_scale;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 c = v_uv - 0.5;
    float teeth = TransitionAtLeast(u_teeth_count, 1.0);
    float tooth = step(0.5, fract(atan(c.y, c.x) / 6.2831853 * teeth));
    vec3 metal = u_use_custom_texture > 0.5 ? texture(u_texture_metal, v_uv * TransitionAtLeast(u_texture_scale, 0.01)).rgb : u_metal_color;
    float d = TransitionRadius(v_uv, vec2(0.5)) * 0.85 + tooth * 0.15;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), metal * 0.5 + u_metal_dark) * v_colour;
}
