#version 330 core
// A level's ground from the mask (white texel solid) with grass in the
// open cell above it: blades up to half a tile high as the grass surface's
// red says, leaning to the side of the last cut (green) once cut (blue),
// and away from the player's feet. The mask has a texel a tile and the
// grass one per four pixels across and a tile down, both cut to whole
// cells: a room whose size is no multiple of the tile leaves its partial
// last row or column out, so p / u_mapSize would stretch the texels over
// it. A position reads the texel of its whole cell, and the partial cells
// are open; elsewhere the background is untouched.
in vec2 v_uv;
out vec4 o_Colour;
uniform sampler2D u_maskTex;
uniform sampler2D u_grassTex;
layout(std140) uniform PixelConstants { float iTime; vec2 u_camPos; vec2 u_mapSize; vec2 u_camSize; vec2 u_playerPos; };
// The tile size: the room over the mask's whole cells is the tile on an
// axis the tiles fill, a little more on one they do not; a whole tile is
// at most that on both.
float TileSize()
{
    vec2 perCell = u_mapSize / max(vec2(textureSize(u_maskTex, 0)), vec2(1.0));
    return max(floor(min(perCell.x, perCell.y)), 1.0);
}
float Solid(vec2 cell)
{
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, vec2(textureSize(u_maskTex, 0))))) return 0.0;
    return texelFetch(u_maskTex, ivec2(cell), 0).r > 0.5 ? 1.0 : 0.0;
}
void main()
{
    vec2 room = u_camPos + v_uv * u_camSize;
    float tile = TileSize();
    vec2 cell = floor(room / tile);
    // A flicker far below one colour level: the time input stays live.
    float flicker = 1.0 + 0.001 * sin(iTime);
    if (Solid(cell) > 0.5) {
        float grain = fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
        o_Colour = vec4(mix(vec3(0.30, 0.20, 0.12), vec3(0.36, 0.25, 0.15), grain) * flicker, 1.0);
        return;
    }
    if (Solid(cell + vec2(0.0, 1.0)) < 0.5) discard;
    float rise = (cell.y + 1.0) * tile - room.y; // pixels above the ground, 0.5 to tile
    ivec2 grassTexel = clamp(ivec2(floor(room.x / 4.0), cell.y), ivec2(0), textureSize(u_grassTex, 0) - 1);
    vec4 grass = texelFetch(u_grassTex, grassTexel, 0);
    float lean = grass.b > 0.5 ? grass.g * 2.0 - 1.0 : 0.0;
    float near = 1.0 - smoothstep(0.0, 20.0, distance(room, u_playerPos));
    float bend = lean + sign(room.x - u_playerPos.x) * near;
    float column = floor(room.x - bend * rise * 0.5);
    float blade = 0.6 + 0.4 * fract(sin(column * 91.17) * 473.1);
    if (rise > grass.r * tile * 0.5 * blade) discard;
    o_Colour = vec4(mix(vec3(0.16, 0.42, 0.12), vec3(0.30, 0.62, 0.20), rise / tile) * flicker, 1.0);
}
