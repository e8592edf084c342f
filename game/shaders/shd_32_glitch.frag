#version 330 core
// "glitch": bands of the screen drop out one by one, each at its own time.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_time; float u_progress; vec2 u_resolution; float u_direction;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float band = floor((u_direction > 0.5 ? v_uv.y : v_uv.x) * 24.0);
    float d = TransitionHash(vec2(band, 7.0));
    o_Colour = TransitionThin(old, TransitionTurned(u_progress, d), vec3(0.2, 0.0, 0.3)) * v_colour;
}
