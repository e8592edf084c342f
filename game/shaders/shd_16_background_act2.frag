#version 330 core
// Act 2's sky: a slow glow from the pixel's place in the unzoomed view
// (iResolution), following the camera (u_CamPos) and its zoom (u_CamZoom).
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
layout(std140) uniform PixelConstants { float iTime; vec2 iResolution; vec2 u_CamPos; float u_CamZoom; };
void main()
{
    vec2 p = (gl_FragCoord.xy * u_CamZoom + u_CamPos * 0.3) / max(iResolution, vec2(1.0));
    float glow = 0.5 + 0.5 * sin(p.x * 3.0 + iTime * 0.5) * cos(p.y * 2.0 - iTime * 0.3);
    o_Colour = vec4(mix(vec3(0.05, 0.03, 0.10), vec3(0.30, 0.12, 0.25), glow), 1.0) * v_colour;
}
