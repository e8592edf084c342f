#version 330 core
// A tornado of fire rises in the middle of the view and widens until it
// has burnt the old room away and u_texture_new shows; its twisting edge
// moves with iTime.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants { float u_progress; vec2 iResolution; float iTime; };
void main()
{
    vec2 size = TransitionSize(iResolution);
    float swell = TransitionSwell(u_progress);
    // Narrow at the foot, wide at the top, twisting as it climbs.
    float twist = sin(v_uv.y * 9.0 - iTime * 4.0) * 0.06 * (1.0 - v_uv.y);
    float flame = (Noise(vec2(v_uv.x * 12.0, v_uv.y * 6.0 + iTime * 3.0)) - 0.5) * 0.2;
    float order = clamp(abs(v_uv.x - 0.5 - twist * swell) * 2.0 * (0.7 + 0.3 * v_uv.y) + flame * swell, 0.0, 1.0);
    const float kEdge = 0.15;
    float reveal = TransitionReveal(u_progress, order, kEdge);
    float heat = reveal * (1.0 - reveal) * 4.0 * swell;
    vec2 shimmer = vec2(0.0, sin(v_uv.x * size.x * 0.05 + iTime * 8.0)) * 0.004 * heat;
    vec4 colour = mix(texture(qn_BaseTexture, v_uv + shimmer), texture(u_texture_new, v_uv), reveal);
    vec3 fire = mix(vec3(1.0, 0.25, 0.0), vec3(1.0, 0.9, 0.4), heat);
    o_Colour = vec4(mix(colour.rgb, fire, clamp(heat * 1.2, 0.0, 1.0)), colour.a) * v_colour;
}
