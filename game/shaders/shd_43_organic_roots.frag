#version 330 core
// Roots of u_color grow over the old room from the side u_angle points
// away from (degrees, as the catalogue passes it; u_mode 0) or from the
// centre out (1), knotted by u_scale and wandering by u_distort; their
// growing tips glow in u_glow, and u_new_room shows where they have passed.
// They sway a little with u_time.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_mode; float u_angle; float u_scale; float u_distort; vec3 u_color; vec3 u_glow;
};

float Branches(vec2 p)
{
    float n = Noise(p) * 0.5 + Noise(p * 2.03) * 0.25 + Noise(p * 4.01) * 0.125;
    return n / 0.875;
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float swell = TransitionSwell(u_progress);
    vec2 c = Centred(v_uv, size);
    float base = u_mode < 0.5 ? WipeOrder(v_uv, radians(u_angle)) : clamp(length(c) / CornerReach(vec2(0.0), size), 0.0, 1.0);
    vec2 p = c * TransitionScale(u_scale) + vec2(0.0, sin(u_time) * 0.05);
    float wander = (Branches(p) - 0.5) * clamp(u_distort, 0.0, 4.0) * 0.2;
    float order = clamp(base + wander, 0.0, 1.0);
    const float kEdge = 0.12;
    float reveal = TransitionReveal(u_progress, order, kEdge);
    // The roots themselves: the band at the growing edge, and thin veins.
    float edge = reveal * (1.0 - reveal) * 4.0;
    float vein = 1.0 - smoothstep(0.02, 0.06, abs(Branches(p * 1.7) - 0.5));
    float root = clamp(edge * 1.5 + vein * edge, 0.0, 1.0) * step(0.0001, swell);
    vec4 colour = mix(texture(qn_BaseTexture, v_uv), texture(u_new_room, v_uv), reveal);
    vec3 rgb = mix(colour.rgb, u_color, root) + u_glow * edge * edge * swell;
    o_Colour = vec4(rgb, colour.a) * v_colour;
}
