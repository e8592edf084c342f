#version 330 core
// Two orbs, u_color_a and u_color_b, circle the centre with u_orbit_count
// sparks each (u_orbit_size, u_orbit_radius, u_orbit_speed; on a spiral of
// u_spiral_turns when u_spiral_mode is 1, trailing u_trail_width), meet in a
// ball of u_color_merge (u_ball_size) that shakes the view
// (u_shake_strength) and swells until u_new_room fills it, its edge
// u_wave_width wide bending the picture by u_distort. A fog from
// u_noise_tex (tiled: the stage repeats) at u_fog_density drifts over the
// middle of it; the two noise parameter triples are frequency, boost and
// contrast of the ball's and the fog's noise.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_noise_tex;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_shake_strength; float u_orbit_speed; float u_distort;
    float u_wave_width; float u_ball_size; vec3 u_color_a; vec3 u_color_b; vec3 u_color_merge; float u_orbit_count;
    float u_orbit_size; float u_orbit_radius; float u_spiral_mode; float u_spiral_turns; float u_trail_width;
    float u_fog_density; vec3 u_noise_ball_params; vec3 u_noise_fog_params;
};

float NoiseOf(vec2 p, vec3 params)
{
    float n = texture(u_noise_tex, p * max(params.x, 0.01) * 0.2).r + max(params.y, 0.0) * 0.2;
    return clamp((n - 0.5) * max(params.z, 0.0) + 0.5, 0.0, 1.0);
}

// The light the sparks of the two orbs give at c (x: u_color_a's orb,
// y: u_color_b's): a glow around each, with a trail behind. The orbs sit
// half a turn apart on the same orbit, so both take a spark's place from
// one turning vector, and each spark turns the last one on by a fixed
// step: no per-spark trigonometry.
vec2 Sparks(vec2 c, float t)
{
    const int kMost = 16;
    float n = clamp(floor(u_orbit_count), 0.0, float(kMost));
    float a = u_time * u_orbit_speed * 0.2 + kPi + (u_spiral_mode > 0.5 ? u_spiral_turns * 6.2831853 * t : 0.0);
    vec2 at = vec2(cos(a), sin(a)) * max(u_orbit_radius, 0.0) * (1.0 - t);
    float turn = 6.2831853 / max(n, 1.0);
    mat2 next = mat2(cos(turn), sin(turn), -sin(turn), cos(turn));
    vec2 apart = vec2(0.5 * (1.0 - t), 0.0);
    float size = max(u_orbit_size, 0.001);
    vec2 light = vec2(0.0);
    for (int i = 0; i < kMost; ++i) {
        if (float(i) >= n) break;
        light += size / (vec2(length(c - at + apart), length(c - at - apart)) + size);
        at = next * at;
    }
    return light * 0.2 * (1.0 + max(u_trail_width, 0.0) * 0.2);
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float t = TransitionT(u_progress);
    float swell = TransitionSwell(u_progress);
    vec2 shake = (vec2(Noise(vec2(u_time * 7.0, 1.0)), Noise(vec2(2.0, u_time * 7.0))) - 0.5) * u_shake_strength * 0.02 * swell;
    vec2 c = Centred(v_uv, size);
    float r = length(c);
    float reach = CornerReach(vec2(0.0), size);
    float width = clamp(u_wave_width, 0.01, 1.0);
    float order = clamp(r / reach - max(u_ball_size, 0.0) * 0.1, 0.0, 1.0);
    float reveal = TransitionReveal(u_progress, order, width);
    float edge = reveal * (1.0 - reveal) * 4.0;
    vec2 bend = (r > 0.0 ? c / r : vec2(0.0)) * edge * u_distort * 0.05 * swell;
    vec4 old = texture(qn_BaseTexture, v_uv + shake + bend);
    vec4 colour = mix(old, texture(u_new_room, v_uv + bend), reveal);
    float ball = NoiseOf(c * 8.0 + u_time * 0.1, u_noise_ball_params);
    vec2 sparks = Sparks(c, t);
    vec3 light = u_color_a * sparks.x + u_color_b * sparks.y + u_color_merge * edge * (0.6 + 0.4 * ball);
    float fog = NoiseOf(c * 4.0 - u_time * 0.05, u_noise_fog_params) * max(u_fog_density, 0.0) * 0.2;
    o_Colour = vec4(colour.rgb + (light + u_color_merge * fog) * swell, colour.a) * v_colour;
}
