#version 330 core
// The dialogue box: a dark, slightly translucent panel, tinted by the
// rectangle's corner colours.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
void main() { o_Colour = v_colour * vec4(0.08, 0.06, 0.12, 0.9); }
