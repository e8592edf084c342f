#version 330 core
// A black hole at u_center (GUI pixels) swallows the old room: the picture
// swirls round it by u_swirl and falls in by u_force, the new room
// (u_texture_new) opening from the hole outwards behind a ring of plasma in
// u_color_plasma (its alpha the ring's strength), which flickers with
// u_time.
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
    vec2 size = TransitionSize(u_resolution);
    float aspect = size.x / size.y;
    vec2 centre = Centred(u_center / size, size);
    vec2 d = Centred(v_uv, size) - centre;
    float r = length(d);
    float reach = CornerReach(centre, size);
    float order = clamp(r / reach, 0.0, 1.0);
    const float kEdge = 0.08;
    float reveal = TransitionReveal(u_progress, order, kEdge);
    float swell = TransitionSwell(u_progress);
    float pull = 1.0 - clamp(max(u_force, 0.0) * 0.3 * swell / (r + 0.3), 0.0, 0.9);
    vec2 bent = centre + Rotated(d * pull, u_swirl * 0.2 * swell / (r + 0.2));
    vec2 uv = bent / vec2(aspect, 1.0) + 0.5;
    vec4 old = texture(qn_BaseTexture, uv);
    vec4 colour = mix(old, texture(u_texture_new, v_uv), reveal);
    float ring = reveal * (1.0 - reveal) * 4.0 * swell * (0.85 + 0.15 * sin(u_time * 6.0 + AngleOf(d) * 5.0));
    o_Colour = vec4(mix(colour.rgb, u_color_plasma.rgb, clamp(ring * u_color_plasma.a, 0.0, 1.0)), colour.a) * v_colour;
}
