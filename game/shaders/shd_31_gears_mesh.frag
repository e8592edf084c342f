#version 330 core
// A gear of u_teeth_count teeth turns out of the centre and grows until
// u_texture_new fills its bore. Its rim, u_echo_width wide, is metal:
// u_texture_metal tiled u_texture_scale times when u_use_custom_texture is
// 1, else u_metal_color shaded to u_metal_dark; solid, spoked or drilled
// (u_body_style 0, 1, 2). Its teeth glow hot (u_heat_intensity within
// u_heat_radius of the edge). u_mode 1 turns it the other way.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_metal;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_mode; float u_teeth_count; vec3 u_metal_color; vec3 u_metal_dark;
    float u_echo_width; float u_body_style; float u_use_custom_texture; float u_heat_intensity; float u_heat_radius; float u_texture_scale;
};

vec3 Metal(vec2 c, float along)
{
    if (u_use_custom_texture > 0.5) return texture(u_texture_metal, c * TransitionScale(u_texture_scale)).rgb;
    return mix(u_metal_color, u_metal_dark, 0.5 + 0.5 * sin(along * 3.0 + c.x * 10.0));
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float t = TransitionT(u_progress);
    float swell = TransitionSwell(u_progress);
    float teeth = TransitionCount(u_teeth_count, 1.0);
    vec2 c = Centred(v_uv, size);
    float r = length(c);
    float turn = (u_mode > 0.5 ? -1.0 : 1.0) * t * 3.0;
    float a = AngleOf(c) + turn;
    float tooth = step(0.5, fract(a * teeth / 6.2831853));
    // Bigger than the view's corners at the end, teeth and all.
    float outer = t * CornerReach(vec2(0.0), size) * 1.3 * (0.92 + 0.08 * tooth);
    float rim = clamp(u_echo_width, 0.0, 1.0) * 0.3 * swell;
    float bore = outer - rim;
    vec4 colour;
    if (r < bore) colour = texture(u_texture_new, v_uv);
    else if (r < outer) {
        float depth = (r - bore) / max(rim, 0.0001);
        int style = int(mod(max(u_body_style, 0.0), 3.0));
        float open = style == 1 ? step(0.8, fract(a * 6.0 / 6.2831853)) : style == 2 ? step(length(fract(c * 20.0) - 0.5), 0.15) : 0.0;
        vec3 metal = Metal(c, a) * (0.7 + 0.3 * depth);
        float heat = max(u_heat_intensity, 0.0) * (1.0 - smoothstep(0.0, max(u_heat_radius, 0.01) * 0.05, outer - r));
        colour = mix(vec4(metal + vec3(1.0, 0.3, 0.05) * heat, 1.0), texture(u_texture_new, v_uv), open);
    } else colour = texture(qn_BaseTexture, v_uv);
    o_Colour = colour * v_colour;
}
