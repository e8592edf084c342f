#version 330 core
// A five-tap blur along u_direction only; the taps spread further apart as
// u_blur_amount grows.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants { vec2 u_texel_size; float u_blur_amount; vec2 u_direction; };
void main()
{
    vec2 step = u_direction * u_texel_size * (1.0 + 2.0 * u_blur_amount);
    const float w[3] = float[3](0.4, 0.24, 0.06);
    vec4 sum = texture(qn_BaseTexture, v_uv) * w[0];
    for (int k = 1; k < 3; ++k)
        sum += (texture(qn_BaseTexture, v_uv + step * float(k)) + texture(qn_BaseTexture, v_uv - step * float(k))) * w[k];
    o_Colour = sum * v_colour;
}
