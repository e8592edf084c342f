#version 330 core
// An old set switched off and on again: the old room squeezes to a bright
// line and then a dot, and u_texture_new grows back from it, the glass
// bending the picture by u_bend, splitting its colours by u_aberration and
// darkening alternate rows by u_scanline_intensity while it lasts.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants { float u_progress; vec2 u_resolution; float u_scanline_intensity; float u_aberration; float u_bend; };

vec4 Screen(sampler2D picture, vec2 uv, float split)
{
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return vec4(0.0, 0.0, 0.0, 1.0);
    vec2 shift = vec2(split, 0.0);
    vec4 c = texture(picture, uv);
    return vec4(texture(picture, uv + shift).r, c.g, texture(picture, uv - shift).b, c.a);
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float t = TransitionT(u_progress);
    float swell = TransitionSwell(u_progress);
    // k runs 0 to 1 while the old room collapses, and back to 0 as the new one opens.
    float k = t < 0.5 ? t * 2.0 : (1.0 - t) * 2.0;
    vec2 squeeze = vec2(1.0 - smoothstep(0.6, 1.0, k) * 0.98, max(1.0 - smoothstep(0.0, 0.6, k), 0.002));
    vec2 c = v_uv - 0.5;
    vec2 bent = c * (1.0 + max(u_bend, 0.0) * swell * dot(c, c));
    vec2 uv = bent / squeeze + 0.5;
    float split = max(u_aberration, 0.0) * 0.02 * swell;
    vec4 colour = t < 0.5 ? Screen(qn_BaseTexture, uv, split) : Screen(u_texture_new, uv, split);
    float glare = 1.0 + smoothstep(0.4, 1.0, k) * 2.0;
    float rows = mod(floor(v_uv.y * size.y), 2.0) < 1.0 ? 1.0 : 1.0 - clamp(u_scanline_intensity, 0.0, 1.0) * swell;
    o_Colour = vec4(min(colour.rgb * glare, vec3(1.0)) * rows, colour.a) * v_colour;
}
