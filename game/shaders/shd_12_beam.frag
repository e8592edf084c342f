#version 330 core
// The trigger column's beam over u_rect (x, y, width, height in room
// units), pixelated in blocks of u_pix_size: a bright core fading to the
// edges, a slow shimmer running down it with u_time (seconds), and a glow
// where the player (u_player_pos, far away when there is none) stands.
in vec2 v_world;
out vec4 o_Colour;
layout(std140) uniform PixelConstants { float u_time; vec4 u_rect; float u_pix_size; vec2 u_player_pos; };
void main()
{
    float size = max(u_pix_size, 1.0);
    vec2 room = floor(v_world / size) * size + size * 0.5;
    vec2 local = (room - u_rect.xy) / max(u_rect.zw, vec2(1.0));
    float core = 1.0 - abs(local.x * 2.0 - 1.0);
    float shimmer = 0.75 + 0.25 * sin(local.y * 40.0 - u_time * 3.0);
    float near = 1.0 - smoothstep(0.0, 48.0, distance(room, u_player_pos));
    float alpha = clamp(core * core * shimmer + near * 0.5 * core, 0.0, 1.0);
    o_Colour = vec4(vec3(0.55, 0.75, 1.0) + near * 0.45, alpha);
}
