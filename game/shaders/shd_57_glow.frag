#version 330 core
// The cursed sword's glow on its quad: white-hot at u_progress 1 and gone
// at 0 and below, flickering with u_time (steps lived).
in vec4 v_colour;
out vec4 o_Colour;
layout(std140) uniform PixelConstants { float u_progress; float u_time; };
void main()
{
    float strength = clamp(u_progress, 0.0, 1.0);
    float flicker = 0.9 + 0.1 * sin(u_time * 0.7);
    o_Colour = vec4(mix(vec3(1.0, 0.25, 0.2), vec3(1.0), strength), 0.6 * strength * flicker) * v_colour;
}
