#version 330 core
// "pattern_wave": a front along u_angle unfolds the new room (from
// u_texture_new) through a pattern: u_pattern_texture when u_use_sprite is
// on, else a built-in one by u_mode. Its edge is narrow: a wide blend would
// let the new room's bright hints show through the old room.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_pattern_texture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; float u_direction; float u_angle; float u_unfold_mode; vec2 u_pattern_scale; float u_use_sprite; float u_mode;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 scale = vec2(TransitionAtLeast(u_pattern_scale.x, 0.01), TransitionAtLeast(u_pattern_scale.y, 0.01));
    float built = fract((v_uv.x * scale.x + v_uv.y * scale.y) * (1.0 + u_mode));
    float pattern = u_use_sprite > 0.5 ? texture(u_pattern_texture, fract(v_uv * scale)).r : built;
    float d = TransitionAlong(v_uv, u_angle) * 0.8 + pattern * 0.2;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionFront(u_progress, d, 0.03), vec3(0.0)) * v_colour;
}
