#version 330 core
// "classic_fade": the picture (the old screen, from the middle on the new
// room) fades almost to black by the middle and back: a tenth of it still
// shows which half it is in.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_progress; float u_mod_type;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float amount = 1.0 - abs(clamp(u_progress, 0.0, 1.0) * 2.0 - 1.0);
    // Squared, so that the last frames (0.99) are the new room within a
    // level or two and the first ones the old room.
    amount *= amount;
    o_Colour = vec4(old.rgb * (1.0 - 0.9 * amount), old.a) * v_colour;
}
