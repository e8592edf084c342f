#version 330 core
// The cave's solid tiles from the mask (a white texel solid, black empty);
// empty cells leave the background untouched. Given a reveal surface
// (u_revealSize set: the one-pass renderer; the two-pass one never sets
// it here) the fog of war lies over the same pass, as the fog shader
// draws it.
out vec4 o_Colour;
uniform sampler2D u_maskTex;
uniform sampler2D u_revealTex;
void main()
{
    vec2 cell = floor(v_cell);
    float solid = CaveSolid(u_maskTex, cell);
    // Without the fog an empty cell shows nothing: it leaves before the
    // rock and the reveal are worked out, which a software rasteriser
    // skips for a block whose every pixel has left.
    if (solid < 0.5 && v_tile.w < 0.5) discard;
    vec3 rock = CaveRock(u_maskTex, cell);
    float fog = CaveFog(u_revealTex) * v_tile.w;
    // The rock over the background, then the fog over both, as one layer.
    float alpha = 1.0 - (1.0 - solid) * (1.0 - fog);
    if (alpha < 1.0 / 512.0) discard;
    vec3 fogColour = mix(kCaveFog, kCaveFogOverRock, solid);
    o_Colour = vec4((rock * solid * (1.0 - fog) + fogColour * fog) / alpha, alpha);
}
