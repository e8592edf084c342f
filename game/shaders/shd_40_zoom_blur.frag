#version 330 core
// "zoom_blur": the drawn picture smears outwards from u_blur_center and
// brightens, most at the middle of the transition; the new room is faded
// in over it.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_max_blur; float u_zoom_power; vec2 u_blur_center;
};
void main()
{
    float amount = (1.0 - abs(clamp(u_progress, 0.0, 1.0) * 2.0 - 1.0)) * u_max_blur;
    vec2 towards = v_uv - u_blur_center;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i) sum += texture(qn_BaseTexture, u_blur_center + towards * (1.0 - amount * float(i) / 8.0));
    o_Colour = vec4(sum.rgb / 8.0 + vec3(amount), sum.a / 8.0) * v_colour;
}
