#version 330 core
// A lens pulls focus from the old room to u_texture_new: the picture
// blurs into discs up to u_max_radius pixels wide, where bright parts
// (above u_threshold) bloom by u_boost, the lens bends the view by
// u_distortion (only while leaving the old room when u_lens_phase_1 is 1),
// and the two rooms cross over from the centre out, u_bias spreading the
// crossing. A flash of u_flash_color at u_flash_brightness marks the
// middle.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_max_radius; float u_threshold; float u_boost; float u_distortion;
    float u_bias; float u_flash_brightness; vec3 u_flash_color; float u_lens_phase_1;
};

vec4 Scene(vec2 uv, float reveal, float swell)
{
    vec4 c = mix(texture(qn_BaseTexture, uv), texture(u_texture_new, uv), reveal);
    float light = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    return vec4(c.rgb * (1.0 + max(u_boost, 0.0) * swell * step(u_threshold, light)), c.a);
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float t = TransitionT(u_progress);
    float swell = TransitionSwell(u_progress);
    float reach = CornerReach(vec2(0.0), size);
    float order = clamp(length(Centred(v_uv, size)) / reach * clamp(u_bias, 0.0, 1.0) + 0.5 * (1.0 - clamp(u_bias, 0.0, 1.0)), 0.0, 1.0);
    float reveal = TransitionReveal(u_progress, order, 0.3);
    float lens = u_lens_phase_1 > 0.5 && t >= 0.5 ? 0.0 : swell;
    vec2 c = v_uv - 0.5;
    vec2 uv = 0.5 + c * (1.0 - u_distortion * 0.01 * lens * dot(c, c));
    float radius = max(u_max_radius, 0.0) * swell;
    vec4 sum = Scene(uv, reveal, swell);
    const int kTaps = 8;
    // A golden-angle spiral fills the disc evenly. Each tap reads both
    // pictures, so eight taps, not more: the blur's cost is in its reads.
    for (int i = 1; i < kTaps; ++i) {
        float r = sqrt(float(i) / float(kTaps)) * radius;
        float a = float(i) * 2.39996;
        sum += Scene(uv + vec2(cos(a), sin(a)) * r / size, reveal, swell);
    }
    vec4 colour = radius > 0.0 ? sum / float(kTaps) : Scene(v_uv, reveal, swell);
    float flash = max(u_flash_brightness, 0.0) * pow(swell, 4.0);
    o_Colour = vec4(colour.rgb + u_flash_color * flash, colour.a) * v_colour;
}
