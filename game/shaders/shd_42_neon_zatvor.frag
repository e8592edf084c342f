#version 330 core
// "neon_zatvor": a shutter of u_count blades (three at least) turned by
// u_spin opens from the centre onto the new room from u_new_room.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 iResolution; float iTime; float u_count; float u_spin; vec3 u_color; vec3 u_metal_color;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 c = v_uv - 0.5;
    float blades = TransitionAtLeast(u_count, 3.0);
    float blade = fract((atan(c.y, c.x) + u_spin) / 6.2831853 * blades);
    float d = TransitionRadius(v_uv, vec2(0.5)) * 0.8 + blade * 0.2;
    vec4 nw = texture(u_new_room, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_color + u_metal_color) * v_colour;
}
