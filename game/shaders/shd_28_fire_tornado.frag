#version 330 core
// "fire_tornado": a whirl of fire widens from the centre and leaves the
// new room from u_texture_new behind.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 iResolution; float iTime;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 c = (v_uv - 0.5) * vec2(TransitionAtLeast(iResolution.x, 1.0) / TransitionAtLeast(iResolution.y, 1.0), 1.0);
    float whirl = fract(atan(c.y, c.x) / 6.2831853 + iTime * 0.1) * 0.15;
    float d = TransitionRadius(v_uv, vec2(0.5)) * 0.85 + whirl;
    vec4 nw = texture(u_texture_new, v_uv);
    o_Colour = TransitionShow(old, nw, TransitionTurned(u_progress, d), vec3(1.0, 0.4, 0.0)) * v_colour;
}
