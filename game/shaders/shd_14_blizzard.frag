#version 330 core
// A blizzard blows in along u_wind_angle (radians): flakes of
// u_flake_scale at u_density, in u_snow_color, thicken to a whiteout of
// u_whiteout_power halfway, and the old room gives way to u_new_room
// downwind, over a crossing u_crossfade_width wide. The flakes move with
// u_time.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_wind_angle; float u_density; float u_flake_scale;
    float u_whiteout_power; vec3 u_snow_color; float u_crossfade_width;
};

// Flakes of one layer: a few per cell of a grid that slides with the wind.
float Flakes(vec2 p, float layer)
{
    vec2 cell = floor(p), f = fract(p);
    float chance = Hash21(cell + layer * 13.0);
    if (chance > clamp(u_density, 0.0, 4.0) * 0.25) return 0.0;
    vec2 at = vec2(Hash21(cell + 7.0 + layer), Hash21(cell + 3.0 - layer)) * 0.8 + 0.1;
    return 1.0 - smoothstep(0.04, 0.1, length(f - at));
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float swell = TransitionSwell(u_progress);
    float width = clamp(u_crossfade_width, 0.01, 1.0);
    float order = WipeOrder(v_uv, u_wind_angle);
    float reveal = TransitionReveal(u_progress, order, width);
    vec4 colour = mix(texture(qn_BaseTexture, v_uv), texture(u_new_room, v_uv), reveal);
    vec2 wind = vec2(cos(u_wind_angle), sin(u_wind_angle));
    vec2 p = Centred(v_uv, size) * 12.0 / TransitionScale(u_flake_scale);
    float snow = 0.0;
    for (int layer = 0; layer < 3; ++layer) {
        float near = 1.0 + float(layer) * 0.6;
        snow += Flakes(p * near - wind * u_time * (2.0 + float(layer)), float(layer));
    }
    vec3 flakes = min(u_snow_color, vec3(1.0)) * clamp(snow, 0.0, 1.0) * swell;
    float whiteout = clamp(max(u_whiteout_power, 0.0) * swell * swell * 2.0, 0.0, 0.9);
    vec3 rgb = mix(colour.rgb + flakes, min(u_snow_color, vec3(1.0)), whiteout);
    o_Colour = vec4(rgb, colour.a) * v_colour;
}
