// What the cave shaders share (placed after their #version line): a tile
// of the one-pixel-a-tile mask, the rock a solid tile shows, the fog of war
// over a place, from the vertex stage's grid and reveal positions, and the
// rock and the fog laid as one layer.
const vec3 kCaveFog = vec3(0.02, 0.02, 0.04);
const vec3 kCaveFogOverRock = vec3(0.06, 0.05, 0.08);

in vec2 v_room;
in vec2 v_cell;
in vec2 v_revealUv;
in vec2 v_fromPlayer;
flat in vec2 v_cells;
flat in vec4 v_tile;

// 1 where the tile of the cell is solid; 0 when empty or outside the mask
// (a partial last column or row is not in it).
float CaveSolid(sampler2D mask, vec2 cell)
{
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, v_cells))) return 0.0;
    return texelFetch(mask, ivec2(cell), 0).r > 0.5 ? 1.0 : 0.0;
}

// Rock shaded per tile, its top two pixels lit where open cave lies above.
vec3 CaveRock(sampler2D mask, vec2 cell)
{
    float grain = fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
    vec3 rock = mix(vec3(0.22, 0.20, 0.26), vec3(0.30, 0.27, 0.33), grain);
    bool open = CaveSolid(mask, floor(v_cell - vec2(0.0, v_tile.y))) < 0.5;
    if (open && v_room.y - cell.y * v_tile.x < 2.0) rock += vec3(0.12, 0.14, 0.10);
    return rock * v_tile.z;
}

// How dense the fog is: none where the reveal texture is bright (half
// lit or more: the inner half of the player's circle) or at the player's
// feet, full where the place was never seen or has faded away.
float CaveFog(sampler2D reveal)
{
    float seen = texture(reveal, v_revealUv).r;
    float feet = 1.0 - smoothstep(6.0, 12.0, length(v_fromPlayer));
    return 1.0 - max(smoothstep(0.2, 0.5, seen), feet);
}

// The rock over the background, then the share of the fog this pass lays
// over both, as one layer; a place where the layer would show nothing
// leaves the background untouched.
vec4 CaveLayer(sampler2D mask, sampler2D reveal, float fogShare)
{
    vec2 cell = floor(v_cell);
    float solid = CaveSolid(mask, cell);
    vec3 rock = CaveRock(mask, cell);
    float fog = CaveFog(reveal) * fogShare;
    float alpha = 1.0 - (1.0 - solid) * (1.0 - fog);
    if (alpha < 1.0 / 512.0) discard;
    vec3 fogColour = mix(kCaveFog, kCaveFogOverRock, solid);
    return vec4((rock * solid * (1.0 - fog) + fogColour * fog) / alpha, alpha);
}
