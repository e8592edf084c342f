#version 330 core
// "organic_roots": roots grow along u_angle (in degrees, as given) in
// u_scale strands and leave the new room from u_new_room behind.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_mode; float u_angle; float u_scale; float u_distort; vec3 u_color; vec3 u_glow;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float strands = TransitionAtLeast(u_scale, 1.0);
    float strand = TransitionHash(vec2(floor(v_uv.y * strands), floor(v_uv.x * strands)));
    float d = TransitionAlong(v_uv, radians(u_angle)) * 0.8 + strand * 0.2;
    vec4 nw = texture(u_new_room, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), u_color + u_glow) * v_colour;
}
