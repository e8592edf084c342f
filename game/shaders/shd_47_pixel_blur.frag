#version 330 core
// "pixel_blur": the picture (the old screen, from the middle on the new
// room) grows into blocks up to u_max_pixel_size pixels, flashing
// u_flash_color at the middle, and back to sharp.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_direction; float u_max_pixel_size; float u_max_blur_amount; float u_flash_intensity;
    vec3 u_flash_color; float u_rgb_split;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float amount = 1.0 - abs(clamp(u_progress, 0.0, 1.0) * 2.0 - 1.0);
    vec2 size = vec2(TransitionAtLeast(1.0 + amount * (u_max_pixel_size - 1.0), 1.0)) / TransitionAtLeast(min(u_resolution.x, u_resolution.y), 1.0);
    vec4 block = texture(qn_BaseTexture, (floor(v_uv / size) + 0.5) * size);
    vec3 flashed = mix(block.rgb, u_flash_color, clamp(amount * u_flash_intensity * 2.0, 0.0, 1.0));
    o_Colour = vec4(amount > 0.0 ? flashed : old.rgb, old.a) * v_colour;
}
