#version 330 core
// The curse banner's and the portal's swirl, from the fragment's place in
// u_resolution (the one-pixel sprite gives no texture detail): bands turning
// with u_time, shown as far as u_appear (0 nothing, 1 whole).
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
layout(std140) uniform PixelConstants { vec2 u_resolution; float u_time; float u_appear; };
void main()
{
    vec2 c = mod(gl_FragCoord.xy, max(u_resolution, vec2(1.0))) / max(u_resolution, vec2(1.0)) * 2.0 - 1.0;
    float r = length(c);
    float swirl = 0.5 + 0.5 * sin(atan(c.y, c.x) * 5.0 + r * 12.0 - u_time * 2.0);
    vec3 colour = mix(vec3(0.20, 0.04, 0.30), vec3(0.55, 0.25, 0.85), swirl);
    float shown = clamp(u_appear, 0.0, 1.0) * (1.0 - smoothstep(0.75, 1.0, r / max(u_appear, 1e-3)));
    o_Colour = vec4(colour, shown) * v_colour;
}
