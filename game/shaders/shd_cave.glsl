// What the cave shaders share (placed after their #version line): a room
// position's tile from the one-pixel-a-tile mask, the rock a solid tile
// shows, and the fog of war over a place.
const vec3 kCaveFog = vec3(0.02, 0.02, 0.04);
const vec3 kCaveFogOverRock = vec3(0.06, 0.05, 0.08);

// 1 where the tile under the room position is solid; 0 when empty or
// outside the mask (a partial last column or row is not in it).
float CaveSolid(sampler2D mask, vec2 room, float tileSize, vec2 mapSize)
{
    vec2 cells = floor(mapSize / max(tileSize, 1.0));
    vec2 cell = floor(room / max(tileSize, 1.0));
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, cells))) return 0.0;
    return texelFetch(mask, ivec2(cell), 0).r > 0.5 ? 1.0 : 0.0;
}

// Rock shaded per tile, its top two pixels lit where open cave lies above.
vec3 CaveRock(sampler2D mask, vec2 room, float tileSize, vec2 mapSize, float time)
{
    vec2 cell = floor(room / max(tileSize, 1.0));
    float grain = fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
    vec3 rock = mix(vec3(0.22, 0.20, 0.26), vec3(0.30, 0.27, 0.33), grain);
    bool open = CaveSolid(mask, room - vec2(0.0, tileSize), tileSize, mapSize) < 0.5;
    if (open && room.y - cell.y * tileSize < 2.0) rock += vec3(0.12, 0.14, 0.10);
    // A shimmer far below one colour level: the time input stays live.
    return rock * (1.0 + 0.001 * sin(time));
}

// How dense the fog is: none where the reveal texture is bright (half
// lit or more: the inner half of the player's circle) or at the player's
// feet, full where the place was never seen or has faded away.
float CaveFog(sampler2D reveal, vec2 room, float revealDiv, vec2 revealSize, vec2 player)
{
    float seen = texture(reveal, room / max(revealDiv * revealSize, vec2(1.0))).r;
    float feet = 1.0 - smoothstep(6.0, 12.0, distance(room, player));
    return 1.0 - max(smoothstep(0.2, 0.5, seen), feet);
}
