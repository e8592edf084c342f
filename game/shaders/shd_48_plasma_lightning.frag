#version 330 core
// "plasma_lightning": a jagged front along u_angle crackling in u_color,
// the new room from u_new_room behind it.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 iResolution; float iTime; float u_mode; float u_angle; vec3 u_color;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float jag = TransitionHash(vec2(floor(v_uv.y * 40.0), floor(iTime * 10.0))) * 0.1;
    float d = TransitionAlong(v_uv, u_angle) * 0.9 + jag;
    vec4 nw = texture(u_new_room, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_color) * v_colour;
}
