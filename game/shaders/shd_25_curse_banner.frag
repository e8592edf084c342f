#version 330 core
// The curse banner's background: slow dark-red smoke over the room (the
// pixel's place measured against u_resolution), brought in by u_appear from
// black; u_time in seconds moves it.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
layout(std140) uniform PixelConstants { vec2 u_resolution; float u_time; float u_appear; };
void main()
{
    vec2 p = gl_FragCoord.xy / max(u_resolution, vec2(1.0));
    float smoke = 0.5 + 0.25 * sin(p.x * 9.0 + u_time * 0.7) + 0.25 * sin(p.y * 7.0 - u_time * 0.5 + p.x * 3.0);
    vec3 colour = mix(vec3(0.08, 0.0, 0.0), vec3(0.45, 0.05, 0.08), smoke);
    o_Colour = vec4(colour * clamp(u_appear, 0.0, 1.0), 1.0) * v_colour;
}
