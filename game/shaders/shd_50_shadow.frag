#version 330 core
// Shadows add nothing under the screen blend: only their depth counts.
out vec4 o_Colour;
void main() { o_Colour = vec4(0.0, 0.0, 0.0, 0.0); }
