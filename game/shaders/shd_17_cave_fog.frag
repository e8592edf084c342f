#version 330 core
// The cave's fog of war over the view: dense where the reveal surface is
// dark, clear where it is bright (the background untouched), a little
// lighter over rock. It lays the solid tiles under it in the same layer,
// so the tile pass before it (shd_18 without a reveal surface) need not
// shade: a solid tile is opaque in this layer, whatever lay there before.
out vec4 o_Colour;
uniform sampler2D u_maskTex;
uniform sampler2D u_revealTex;
void main() { o_Colour = CaveLayer(u_maskTex, u_revealTex, 1.0); }
