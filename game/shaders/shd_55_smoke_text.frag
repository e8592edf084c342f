#version 330 core
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
void main() { o_Colour = texture(qn_BaseTexture, v_uv) * v_colour; }
