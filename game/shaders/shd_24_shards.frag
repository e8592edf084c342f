#version 330 core
// "shards": strips u_strip_width wide along u_angle (in degrees) turn
// one by one into the new room from u_tex_new_room.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_tex_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_mode; float u_angle; float u_strip_width; float u_crystal_type; float u_crystal_scale;
    float u_refract_power; float u_border_glow; vec3 u_crystal_color;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float along = TransitionAlong(v_uv, radians(u_angle));
    float strip = floor(along / TransitionAtLeast(u_strip_width, 0.01));
    float d = along * 0.7 + TransitionHash(vec2(strip, 3.0)) * 0.3;
    vec4 nw = texture(u_tex_new_room, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_crystal_color + vec3(u_border_glow)) * v_colour;
}
