#version 330 core
// The act backgrounds' drifting bands, from the pixel's room position (the
// view's position plus the fragment's), pixelated by u_pixelSettings.x
// pixels, banded every u_pixelSettings.y pixels, drifting at
// u_pixelSettings.z per second, stretched by u_stretch_int.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
layout(std140) uniform PixelConstants { float iTime; vec3 u_pixelSettings; vec2 u_camPos; float u_stretch_int; };
void main()
{
    float size = max(u_pixelSettings.x, 1.0);
    vec2 room = floor((gl_FragCoord.xy + u_camPos * 0.5) / size) * size;
    vec2 p = room / max(u_pixelSettings.y, 1.0);
    float t = iTime * u_pixelSettings.z * 60.0;
    vec3 band = 0.5 + 0.5 * cos(vec3(0.0, 2.0, 4.0) + p.x * u_stretch_int + p.y + t);
    o_Colour = vec4(band * vec3(0.20, 0.22, 0.35), 1.0) * v_colour;
}
