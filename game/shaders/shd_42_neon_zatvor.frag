#version 330 core
// An iris shutter of u_count blades (at least 3) in u_metal_color closes
// over the old room, turning by u_spin radians as it goes, and opens again
// on u_new_room; the blades' edge glows in the neon u_color, pulsing with
// iTime. Shut, it hides the change of picture.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants { float u_progress; vec2 iResolution; float iTime; float u_count; float u_spin; vec3 u_color; vec3 u_metal_color; };
void main()
{
    vec2 size = TransitionSize(iResolution);
    float t = TransitionT(u_progress);
    float swell = TransitionSwell(u_progress);
    float n = TransitionCount(u_count, 3.0);
    vec2 c = Rotated(Centred(v_uv, size), u_spin * t);
    float sector = 6.2831853 / n;
    // The n-gon's own distance: its inradius at the point's angle.
    float d = length(c) * cos(mod(AngleOf(c), sector) - sector * 0.5);
    float opening = CornerReach(vec2(0.0), size) * 1.05 * abs(1.0 - 2.0 * t);
    vec4 inside = t < 0.5 ? texture(qn_BaseTexture, v_uv) : texture(u_new_room, v_uv);
    float blade = smoothstep(0.0, 0.004, d - opening);
    float seam = 0.8 + 0.2 * cos(AngleOf(c) * n * 4.0);
    vec4 metal = vec4(u_metal_color * seam + 0.1, 1.0);
    vec4 colour = mix(inside, metal, blade);
    float neon = exp(-abs(d - opening) * 60.0) * swell * (0.8 + 0.2 * sin(iTime * 5.0));
    o_Colour = vec4(colour.rgb + u_color * neon * 2.0, colour.a) * v_colour;
}
