#version 330 core
// The cave's solid tiles from the mask (a white texel solid, black empty);
// empty cells leave the background untouched. Given a reveal surface
// (u_revealSize set: the one-pass renderer) the fog of war lies over the
// same pass, as the fog shader draws it. Without one (the two-pass
// renderer, whose fog pass lays the tiles again) the vertex stage folds
// the pass away.
out vec4 o_Colour;
uniform sampler2D u_maskTex;
uniform sampler2D u_revealTex;
void main() { o_Colour = CaveLayer(u_maskTex, u_revealTex, v_tile.w); }
