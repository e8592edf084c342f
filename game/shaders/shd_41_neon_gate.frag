#version 330 core
// A gate of u_blades_num metal blades (u_metal_color, u_plate_grooves
// grooves each) slides shut over the old room from top and bottom, each
// blade up to u_max_delay late, in u_mech_steps.x mechanical steps, until
// u_phase_timings.x; it stays shut until u_phase_timings.y and opens in
// u_mech_steps.y steps on u_new_room. Neon (u_neon_color, u_neon_power)
// lights the blades' meeting edges (u_neon_mode 0) or their grooves (1);
// smoke (u_smoke_power) drifts with iTime while it moves.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 iResolution; float iTime; float u_blades_num; vec3 u_metal_color; float u_plate_grooves;
    float u_max_delay; vec2 u_phase_timings; vec2 u_mech_steps; float u_neon_power; float u_smoke_power;
    float u_neon_mode; vec3 u_neon_color;
};

// x from 0 to 1 in `steps` jumps; smooth when steps is below 1.
float Stepped(float x, float steps) { return steps >= 1.0 ? floor(x * floor(steps)) / floor(steps) : x; }

// How far a blade starting `delay` late has moved at x (0 to 1 of its phase).
float Moved(float x, float delay, float steps) { return Stepped(clamp((x - delay) / (1.0 - delay), 0.0, 1.0), steps); }

void main()
{
    float t = TransitionT(u_progress);
    float swell = TransitionSwell(u_progress);
    float blades = TransitionCount(u_blades_num, 1.0);
    float blade = min(floor(v_uv.x * blades), blades - 1.0);
    float delay = Hash21(vec2(blade, 5.0)) * clamp(u_max_delay, 0.0, 0.9);
    float closeEnd = clamp(u_phase_timings.x, 0.01, 0.98);
    float openStart = clamp(u_phase_timings.y, closeEnd, 0.99);
    float shut = t < openStart ? Moved(t / closeEnd, delay, u_mech_steps.x) : 1.0 - Moved((t - openStart) / (1.0 - openStart), delay, u_mech_steps.y);
    float gap = 0.5 * (1.0 - shut);
    float covered = step(gap, abs(v_uv.y - 0.5)) * step(0.0001, shut);
    vec4 behind = t < openStart ? texture(qn_BaseTexture, v_uv) : texture(u_new_room, v_uv);
    float groove = fract(v_uv.y * max(u_plate_grooves, 0.0) * 2.0);
    float shade = 0.75 + 0.25 * smoothstep(0.0, 0.2, groove) * (1.0 - step(0.0, -fract(v_uv.x * blades) + 0.03));
    vec4 metal = vec4(u_metal_color * shade + 0.08, 1.0);
    vec4 colour = mix(behind, metal, covered);
    float lit = u_neon_mode < 0.5 ? exp(-abs(abs(v_uv.y - 0.5) - gap) * 200.0) * covered : (1.0 - smoothstep(0.0, 0.1, groove)) * covered;
    float smoke = Noise(v_uv * 6.0 + vec2(iTime * 0.3, 0.0)) * max(u_smoke_power, 0.0) * 0.15;
    o_Colour = vec4(colour.rgb + (u_neon_color * lit * max(u_neon_power, 0.0) + smoke) * swell, colour.a) * v_colour;
}
