#version 330 core
// A level's ground from the mask (white texel solid) with grass in the
// open cell above it: blades up to half a tile high as the grass surface's
// red says, leaning to the side of the last cut (green) once cut (blue),
// and away from the player's feet. Both textures cover the room, so a
// room position p reads them at p / u_mapSize; elsewhere the background is
// untouched.
in vec2 v_uv;
out vec4 o_Colour;
uniform sampler2D u_maskTex;
uniform sampler2D u_grassTex;
layout(std140) uniform PixelConstants { float iTime; vec2 u_camPos; vec2 u_mapSize; vec2 u_camSize; vec2 u_playerPos; };
float Solid(vec2 room)
{
    if (any(lessThan(room, vec2(0.0))) || any(greaterThanEqual(room, u_mapSize))) return 0.0;
    return texture(u_maskTex, room / u_mapSize).r > 0.5 ? 1.0 : 0.0;
}
void main()
{
    vec2 room = u_camPos + v_uv * u_camSize;
    float tile = u_mapSize.y / max(float(textureSize(u_maskTex, 0).y), 1.0);
    vec2 cell = floor(room / tile);
    // A flicker far below one colour level: the time input stays live.
    float flicker = 1.0 + 0.001 * sin(iTime);
    if (Solid(room) > 0.5) {
        float grain = fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
        o_Colour = vec4(mix(vec3(0.30, 0.20, 0.12), vec3(0.36, 0.25, 0.15), grain) * flicker, 1.0);
        return;
    }
    if (Solid(room + vec2(0.0, tile)) < 0.5) discard;
    float rise = (cell.y + 1.0) * tile - room.y; // pixels above the ground, 0.5 to tile
    vec4 grass = texture(u_grassTex, room / u_mapSize);
    float lean = grass.b > 0.5 ? grass.g * 2.0 - 1.0 : 0.0;
    float near = 1.0 - smoothstep(0.0, 20.0, distance(room, u_playerPos));
    float bend = lean + sign(room.x - u_playerPos.x) * near;
    float column = floor(room.x - bend * rise * 0.5);
    float blade = 0.6 + 0.4 * fract(sin(column * 91.17) * 473.1);
    if (rise > grass.r * tile * 0.5 * blade) discard;
    o_Colour = vec4(mix(vec3(0.16, 0.42, 0.12), vec3(0.30, 0.62, 0.20), rise / tile) * flicker, 1.0);
}
