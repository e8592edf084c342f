#version 330 core
// "ink": ink spreads along u_angle (in degrees) in blots u_ink_scale
// across, taking the old screen with it.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_progress; float u_time; vec2 u_resolution; float u_mode; float u_angle; float u_ink_scale; vec4 u_ink_color;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float blot = TransitionHash(floor(v_uv * TransitionAtLeast(u_ink_scale, 1.0)));
    float d = TransitionAlong(v_uv, radians(u_angle)) * 0.8 + blot * 0.2;
    o_Colour = TransitionThin(old, TransitionTurned(u_progress, d), u_ink_color.rgb * u_ink_color.a) * v_colour;
}
