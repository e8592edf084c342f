#version 330 core
// A zoom blur of the base picture towards u_blur_center (0..1 of the view):
// it swells to u_max_blur and a u_zoom_power magnification halfway and is
// gone at both ends. The transition draws the old room through it and then
// the new room's capture fading in over it, so each half blurs its own.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants { float u_progress; vec2 u_resolution; float u_max_blur; float u_zoom_power; vec2 u_blur_center; };
void main()
{
    float swell = TransitionSwell(u_progress);
    vec2 centre = clamp(u_blur_center, vec2(0.0), vec2(1.0));
    vec2 zoomed = centre + (v_uv - centre) / (1.0 + max(u_zoom_power, 0.0) * swell);
    // Texels along the ray to the centre: zoomed in, the ray stays inside
    // the picture.
    vec2 ray = (zoomed - centre) * clamp(u_max_blur, 0.0, 1.0) * swell;
    vec4 sum = vec4(0.0);
    const int kTaps = 12;
    for (int i = 0; i < kTaps; ++i) sum += texture(qn_BaseTexture, zoomed - ray * (float(i) / float(kTaps)));
    o_Colour = (swell > 0.0 ? sum / float(kTaps) : texture(qn_BaseTexture, v_uv)) * v_colour;
}
