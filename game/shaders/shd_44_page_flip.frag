#version 330 core
// The old page turns over from corner u_corner (0 top left, 1 top right,
// 2 bottom right, 3 bottom left) towards the opposite one, showing
// u_texture_new where it has lifted. Its back lies over the rest of the
// page, patterned (u_pattern, u_pattern_scale) in u_back_color_1 and
// u_back_color_2; shadows fall either side of the fold. Played from 1 down
// to 0 with the two pictures swapped, it lays a page down.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_corner; float u_pattern; float u_pattern_scale;
    float u_shadow_back_w; float u_shadow_back_a; float u_shadow_front_w; float u_shadow_front_a;
    vec3 u_back_color_1; vec3 u_back_color_2;
};

// 0 or 1: which of the back's two colours a point of it takes.
float BackPattern(vec2 q)
{
    vec2 p = q * max(u_pattern_scale, 0.01) * 4.0;
    int kind = int(mod(max(u_pattern, 0.0), 8.0));
    if (kind == 0) return 0.0;
    if (kind == 1) return step(0.5, fract(p.x));
    if (kind == 2) return mod(floor(p.x) + floor(p.y), 2.0);
    if (kind == 3) return step(length(fract(p) - 0.5), 0.3);
    if (kind == 4) return step(0.5, fract(p.x + p.y));
    if (kind == 5) return max(step(0.9, fract(p.x)), step(0.9, fract(p.y)));
    if (kind == 6) return step(0.5, fract(p.y + 0.25 * sin(p.x * 3.0)));
    return smoothstep(0.2, 0.8, Noise(p * 2.0));
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    int corner = int(mod(max(u_corner, 0.0), 4.0));
    vec2 q = v_uv;
    if (corner == 1 || corner == 2) q.x = 1.0 - q.x;
    if (corner >= 2) q.y = 1.0 - q.y;
    float aspect = size.x / size.y;
    // The distance along the diagonal from the starting corner, 0 to 1.
    float s = (q.x * aspect + q.y) / (aspect + 1.0);
    float fold = TransitionT(u_progress) * 1.02;
    float swell = TransitionSwell(u_progress);
    vec4 colour;
    if (s < fold) {
        colour = texture(u_texture_new, v_uv);
        float shadow = exp(-(fold - s) / max(u_shadow_back_w * 0.1, 0.001));
        colour.rgb *= 1.0 - clamp(u_shadow_back_a, 0.0, 1.0) * shadow * swell;
    } else if (s < 2.0 * fold) {
        float bend = (s - fold) / max(fold, 0.001);
        vec3 back = mix(u_back_color_1, u_back_color_2, BackPattern(q));
        colour = vec4(back * (0.75 + 0.25 * bend), 1.0);
    } else {
        colour = texture(qn_BaseTexture, v_uv);
        float shadow = exp(-(s - 2.0 * fold) / max(u_shadow_front_w * 0.1, 0.001));
        colour.rgb *= 1.0 - clamp(u_shadow_front_a, 0.0, 1.0) * shadow * swell;
    }
    o_Colour = colour * v_colour;
}
