#version 330 core
// A wave crosses the view (u_wave_mode 0 from the centre out, 1 straight at
// u_wave_angle radians, 2 as a diamond) and inside its u_wave_width band
// old and new pixels mix by an ordered dither (u_dither_pattern 0 Bayer,
// 1 lines, 2 noise) of u_dither_scale-pixel cells; the band glows in
// u_glow_color by u_glow_power.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_wave_width; float u_glow_power; float u_dither_scale;
    float u_dither_pattern; float u_wave_mode; float u_wave_angle; vec3 u_glow_color;
};

float Bayer4(vec2 cell)
{
    const float kMatrix[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
    ivec2 i = ivec2(mod(cell, 4.0));
    return (kMatrix[i.y * 4 + i.x] + 0.5) / 16.0;
}

// A threshold strictly between 0 and 1, so the band's two edges are pure.
float Threshold(vec2 cell)
{
    if (u_dither_pattern < 0.5) return Bayer4(cell);
    if (u_dither_pattern < 1.5) return (mod(cell.y, 4.0) + 0.5) / 4.0;
    return 0.01 + 0.98 * Hash21(cell);
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    vec2 c = Centred(v_uv, size);
    float reach = CornerReach(vec2(0.0), size);
    float order = u_wave_mode < 0.5 ? length(c) / reach
                : u_wave_mode < 1.5 ? WipeOrder(v_uv, u_wave_angle)
                                    : (abs(c.x) + abs(c.y)) / (size.x / size.y * 0.5 + 0.5);
    order = clamp(order, 0.0, 1.0);
    float width = clamp(u_wave_width, 0.01, 1.0);
    float inBand = (TransitionT(u_progress) * (1.0 + width) - order) / width;
    vec2 cell = floor(v_uv * size / TransitionScale(u_dither_scale));
    float reveal = inBand >= 1.0 ? 1.0 : inBand <= 0.0 ? 0.0 : step(Threshold(cell), inBand);
    vec4 colour = mix(texture(qn_BaseTexture, v_uv), texture(u_texture_new, v_uv), reveal);
    float band = inBand > 0.0 && inBand < 1.0 ? 1.0 - abs(inBand * 2.0 - 1.0) : 0.0;
    float glow = max(u_glow_power, 0.0) * band * TransitionSwell(u_progress);
    o_Colour = vec4(colour.rgb + u_glow_color * glow * 0.3, colour.a) * v_colour;
}
