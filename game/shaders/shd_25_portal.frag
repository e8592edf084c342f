#version 330 core
// A swirling ring of light over its u_resolution-sized square, turning with
// u_time and grown in by u_appear (0: nothing shown, 1: the whole portal).
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
layout(std140) uniform PixelConstants { vec2 u_resolution; float u_time; float u_appear; };
void main()
{
    vec2 c = (v_uv - 0.5) * u_resolution / max(u_resolution.x, u_resolution.y);
    float r = length(c) * 2.0;
    float swirl = 0.5 + 0.5 * sin(atan(c.y, c.x) * 5.0 + u_time * 2.0 - r * 8.0);
    float ring = smoothstep(u_appear, u_appear - 0.15, r) * (0.4 + 0.6 * swirl);
    o_Colour = vec4(vec3(0.4, 0.7, 1.0) * ring, ring) * v_colour;
}
