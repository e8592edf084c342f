#version 330 core
// The cave's solid tiles from the mask (a white texel solid, black empty);
// empty cells leave the background untouched. Given a reveal surface
// (u_revealSize set: the one-pass renderer; the two-pass one never sets
// it here) the fog of war lies over the same pass, as the fog shader
// draws it.
in vec2 v_uv;
out vec4 o_Colour;
uniform sampler2D u_maskTex;
uniform sampler2D u_revealTex;
layout(std140) uniform PixelConstants {
    float iTime; vec2 u_camPos; vec2 u_camSize; vec2 u_mapSize; float u_tileSize; vec2 u_playerPos; float u_revealDiv; vec2 u_revealSize;
};
void main()
{
    vec2 room = u_camPos + v_uv * u_camSize;
    float solid = CaveSolid(u_maskTex, room, u_tileSize, u_mapSize);
    vec3 rock = solid > 0.5 ? CaveRock(u_maskTex, room, u_tileSize, u_mapSize, iTime) : vec3(0.0);
    float fog = u_revealSize.x > 0.0 ? CaveFog(u_revealTex, room, u_revealDiv, u_revealSize, u_playerPos) : 0.0;
    // The rock over the background, then the fog over both, as one layer.
    float alpha = 1.0 - (1.0 - solid) * (1.0 - fog);
    if (alpha < 1.0 / 512.0) discard;
    vec3 fogColour = mix(kCaveFog, kCaveFogOverRock, solid);
    o_Colour = vec4((rock * solid * (1.0 - fog) + fogColour * fog) / alpha, alpha);
}
