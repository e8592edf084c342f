#version 330 core
// The cave's fog of war over the view: dense where the reveal surface is
// dark, clear where it is bright (the background untouched), a little
// lighter over rock.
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
    float fog = CaveFog(u_revealTex, room, u_revealDiv, u_revealSize, u_playerPos);
    if (fog < 1.0 / 512.0) discard;
    float solid = CaveSolid(u_maskTex, room, u_tileSize, u_mapSize);
    o_Colour = vec4(mix(kCaveFog, kCaveFogOverRock, solid) * (1.0 + 0.001 * sin(iTime)), fog);
}
