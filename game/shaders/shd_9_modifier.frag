#version 330 core
// The scene under the light map: the scene (u_color_surface, at this
// screen pixel) recoloured by the modifier at its intensity, then lit by
// the light value. Where the light rises above the ambient level the
// modifier is shed, fully at full light with reveal 1. Modifier 0 changes
// nothing, so it gives scene x light; the output is opaque.
in vec2 v_uv;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_color_surface;
layout(std140) uniform PixelConstants {
    vec2 u_texel_size; float u_ambient_level; float u_modifier_type; float u_modifier_intensity; float u_modifier_reveal;
};
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 Modify(vec3 c, int type)
{
    float y = Luma(c);
    if (type == 1) return vec3(y);
    if (type == 2) return clamp(vec3(y * 1.07, y * 0.74, y * 0.43) + vec3(0.08, 0.05, 0.02), 0.0, 1.0);
    if (type == 3) return vec3(0.1 * y, min(1.0, y * 1.6), 0.1 * y);
    if (type == 4) return clamp(vec3(2.0 * y - 0.5, 1.0 - abs(2.0 * y - 1.0), 1.0 - 2.0 * y), 0.0, 1.0);
    if (type == 5) return mix(c, vec3(y) * vec3(1.0, 0.9, 0.7), 0.6) * 0.95 + 0.03;
    if (type == 6) return clamp(c * vec3(0.85, 0.95, 1.2), 0.0, 1.0);
    if (type == 7) return clamp(c * vec3(1.2, 1.0, 0.8), 0.0, 1.0);
    return c;
}
void main()
{
    vec3 scene = texture(u_color_surface, gl_FragCoord.xy * u_texel_size).rgb;
    vec3 light = texture(qn_BaseTexture, v_uv).rgb;
    float lit = clamp((Luma(light) - u_ambient_level) / max(1.0 - u_ambient_level, 1e-5), 0.0, 1.0);
    vec3 modified = mix(scene, Modify(scene, int(u_modifier_type + 0.5)), clamp(u_modifier_intensity, 0.0, 1.0));
    vec3 shown = mix(modified, scene, lit * clamp(u_modifier_reveal, 0.0, 1.0));
    o_Colour = vec4(shown * light, 1.0);
}
