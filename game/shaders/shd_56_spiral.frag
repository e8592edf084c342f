#version 330 core
// "spiral": the screen winds away along u_turns arms from the centre,
// its edge noisy from u_noise_tex when u_use_texture_noise is on.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_noise_tex;
layout(std140) uniform PixelConstants {
    float u_progress; float u_time; vec2 u_resolution; vec4 u_base_color; vec4 u_edge_color; float u_wave_width; float u_turns;
    float u_side_distort; float u_angle_factor; float u_use_texture_noise;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 c = v_uv - 0.5;
    float arm = fract(atan(c.y, c.x) / 6.2831853 + length(c) * TransitionAtLeast(u_turns, 0.0) * 0.5);
    float noise = u_use_texture_noise > 0.5 ? texture(u_noise_tex, v_uv * 4.0).r * 0.1 : 0.0;
    float d = TransitionRadius(v_uv, vec2(0.5)) * 0.7 + arm * 0.3 + noise;
    o_Colour = TransitionThin(old, TransitionTurned(u_progress, d), u_edge_color.rgb) * v_colour;
}
