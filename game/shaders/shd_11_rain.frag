#version 330 core
// Rain running down a window over the menu scene: falling streaks in
// columns, their density u_rainAmount, their speed u_rainSpeed (screens per
// second at iTime), their width u_dropScale; each streak bends the light
// behind it by u_refraction. Where wipeTexture is bright the glass was
// wiped and shows no rain.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D wipeTexture;
layout(std140) uniform PixelConstants {
    float iTime; vec2 iResolution; float u_rainAmount; float u_rainSpeed; float u_dropScale; float u_refraction;
};
// A column's random value from an integer hash (PCG): no sine per pixel.
float Hash(float n)
{
    uint h = uint(n) * 747796405u + 2891336453u;
    h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
    return float((h >> 22u) ^ h) / 4294967295.0;
}
void main()
{
    vec2 pixel = v_uv * iResolution;
    float column = floor(pixel.x / (6.0 * u_dropScale));
    float seed = Hash(column);
    float fall = fract(v_uv.y - iTime * u_rainSpeed * (0.6 + seed) + seed);
    float streak = step(1.0 - u_rainAmount * 0.5, seed) * smoothstep(0.85, 1.0, fall);
    float wiped = clamp(texture(wipeTexture, v_uv).r, 0.0, 1.0);
    float rain = streak * (1.0 - wiped);
    vec3 night = mix(vec3(0.06, 0.08, 0.12), vec3(0.16, 0.2, 0.28), v_uv.y + rain * u_refraction);
    o_Colour = vec4(night + vec3(0.5) * rain, 1.0) * v_colour;
}
