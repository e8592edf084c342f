#version 330 core
// "shatter" and the player's death: the screen breaks into a u_grid of
// pieces that leave from u_epicenter outwards, showing what lies beneath.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; vec2 u_grid; vec2 u_epicenter; vec3 u_physics; vec2 u_angles; float u_crack_width; vec3 u_highlight;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec2 grid = vec2(TransitionAtLeast(u_grid.x, 1.0), TransitionAtLeast(u_grid.y, 1.0));
    vec2 cell = (floor(v_uv * grid) + 0.5) / grid;
    float d = TransitionRadius(cell, clamp(u_epicenter, 0.0, 1.0)) * 0.8 + TransitionHash(cell) * 0.2;
    o_Colour = TransitionThin(old, TransitionTurned(u_progress, d), u_highlight) * v_colour;
}
