#version 330 core
// The cave's fog of war over the view: dense where the reveal surface is
// dark, clear where it is bright (the background untouched), a little
// lighter over rock.
out vec4 o_Colour;
uniform sampler2D u_maskTex;
uniform sampler2D u_revealTex;
void main()
{
    float fog = CaveFog(u_revealTex);
    if (fog < 1.0 / 512.0) discard;
    float solid = CaveSolid(u_maskTex, floor(v_cell));
    o_Colour = vec4(mix(kCaveFog, kCaveFogOverRock, solid) * v_tile.z, fog);
}
